// vondrix-screenshots OUTDIR FILE...
//
// Builds the program's window the way the program does (settings from
// VONDRIX_HOME, which names the language and the local service), then saves
// pictures of it into OUTDIR: the four pages, every settings page, the queue
// during an upload of the FILEs, the close question asked meanwhile, and the
// finish notification. Each picture is what the X server shows. Ends with 0
// when every picture was taken.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/program_window.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "support/wait.h"
#include "ui/history_page.h"
#include "ui/main_window.h"
#include "ui/vx_application.h"

namespace {

QString out_dir;
int failures = 0;

void fail(const QString& what) {
  std::fprintf(stderr, "vondrix-screenshots: %s\n", qPrintable(what));
  ++failures;
}

// What the X server shows of `w` (its own window, without the ones above it).
void save(QWidget* w, const QString& name) {
  pump_for(250);  // the last paint reaches the X server
  QScreen* screen = w->screen();
  const QPixmap shot = screen ? screen->grabWindow(w->winId()) : QPixmap();
  if (shot.isNull() || !shot.save(out_dir + "/" + name + ".png"))
    fail("could not save " + name);
  else
    std::printf("%s/%s.png\n", qPrintable(out_dir), qPrintable(name));
}

QMessageBox* open_message_box() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// The title the X server holds for the open window named exactly `caption`
// (the window manager shows this one; Qt may add to what it is given).
bool x_window_named(const QString& caption) {
  QProcess xdotool;
  xdotool.start("xdotool", {"search", "--onlyvisible", "--name",
                            "^" + QRegularExpression::escape(caption) + "$"});
  return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0 &&
         !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  VxApplication app(argc, argv);
  VxApplication::set_identity();
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: vondrix-screenshots OUTDIR FILE...\n");
    return 2;
  }
  out_dir = args[1];
  QDir().mkpath(out_dir);

  ProgramWindow program;
  MainWindow& window = program.window;
  program.load_and_apply_settings();
  // The smallest size the window takes: where its texts have the least room.
  window.resize(window.minimumSize());
  window.show();
  if (!wait_for([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000))
    fail("the window did not come up");

  auto* pages = window.findChild<QTabWidget*>("pages");
  auto* settings_tabs = window.findChild<QTabWidget*>("settings_tabs");
  if (!pages || !settings_tabs) return 1;

  // The files wait in the queue (no automatic start in the settings).
  for (int i = 2; i < args.size(); ++i) program.intake.intake_path(args[i]);
  pages->setCurrentIndex(0);
  save(&window, "upload");

  window.run()->start_upload_run();
  const auto first_row_progress = [&] { return window.queue()->cell(0, COL_STATUS).toInt(); };
  if (!wait_for([&] { return first_row_progress() >= 40; }, 60000))
    fail("the upload did not get going");
  save(&window, "upload-running");

  // The close question while files go up; the answer keeps the window.
  QTimer::singleShot(0, [&] {
    if (!wait_for([] { return open_message_box() != nullptr; }, 5000)) {
      fail("no close question");
      return;
    }
    QMessageBox* box = open_message_box();
    save(box, "close-question");
    if (!x_window_named(box->windowTitle()))
      fail("the close question's title on the screen is not \"" + box->windowTitle() + "\"");
    box->button(QMessageBox::No)->click();
  });
  window.close();
  if (!window.isVisible()) fail("the close question closed the window");

  // The run ends with the finish notification (notify is on).
  QWidget* alert = nullptr;
  if (!wait_for(
          [&] {
            alert = window.findChild<QWidget*>("finish_alert");
            return alert && alert->isVisible();
          },
          120000))
    fail("no finish notification");
  else
    save(alert, "notification");

  const char* page_names[] = {"upload-done", "history", "settings", "about"};
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    if (i == 2) {
      const char* sub[] = {"login", "general", "upload", "display", "connection", "proxy"};
      for (int s = 0; s < settings_tabs->count(); ++s) {
        settings_tabs->setCurrentIndex(s);
        save(&window, QString("settings-%1").arg(sub[s]));
      }
      settings_tabs->setCurrentIndex(0);
    } else {
      // The history page with its entries read into the links box.
      if (i == 1) window.history()->read_all();
      save(&window, page_names[i]);
    }
  }

  window.close_without_question();
  return failures == 0 ? 0 : 1;
}
