// vondrix-screenshots OUTDIR FILE...
//
// Builds the program's window the way the program does (settings from
// VONDRIX_HOME, which names the language and the local service), then saves
// pictures of it into OUTDIR: the four pages, every settings page, the queue
// during an upload of the FILEs, the close question asked meanwhile, the
// finish notification, the Login page's plain-HTTP password note, the box
// of a folder's refusals, and the compression dialog with a long file name
// and after a failed pack, with its box. Each picture is what the X server shows. Ends with 0
// when every picture was taken.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "app/program_window.h"
#include "archive/pack_run.h"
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

// Gives `w`'s window the keyboard, as a click of the user would: without a
// window manager on the virtual X server no window is active on its own, and
// an inactive window draws no focus frame. xdotool sets the X input focus;
// Qt then makes the window active.
void take_keyboard(QWidget* w) {
  QProcess xdotool;
  xdotool.start("xdotool", {"windowfocus", "--sync", QString::number(w->window()->winId())});
  if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
    return fail("xdotool could not give the window the keyboard");
  if (!wait_for([&] { return w->window()->isActiveWindow(); }, 10000))
    fail("the window did not become active");
}

// Puts the keyboard on `target` the way a keyboard user gets there: with Tab
// and Shift+Tab pressed on the X server. Qt draws the focus frame only in a
// window where the focus was moved by keys, and keeps drawing it there until
// a mouse click.
void focus_by_keys(QWidget* target) {
  take_keyboard(target);
  target->setFocus(Qt::OtherFocusReason);
  QProcess xdotool;
  xdotool.start("xdotool", {"key", "--clearmodifiers", "Tab", "shift+Tab"});
  if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
    return fail("xdotool could not press Tab");
  if (!wait_for([&] { return QApplication::focusWidget() == target; }, 10000))
    fail("Tab and Shift+Tab did not lead back to " + target->objectName());
}

// Saves the next message box that opens as `name` and closes it with its
// default answer. The box runs its own event loop, so the picture is taken
// from a timer that fires inside it.
void save_next_box(const QString& name, bool* done) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, name, done] {
    QMessageBox* box = open_message_box();
    if (!box) return;
    timer->stop();
    timer->deleteLater();
    save(box, name);
    QAbstractButton* b = box->defaultButton();
    if (!b) b = box->buttons().value(0);
    if (b) b->click();
    *done = true;
  });
  timer->start(50);
}

// Runs `action`, which opens a box, and saves the box as `name`.
void save_box_of(const QString& name, const std::function<void()>& action) {
  bool done = false;
  save_next_box(name, &done);
  action();
  if (!wait_for([&] { return done; }, 20000)) fail("no box for " + name);
}

// A left click on row `row` of `list`, as the mouse gives it.
void click_row(QTableView* list, int row) {
  QWidget* viewport = list->viewport();
  const QPoint at = list->visualRect(list->model()->index(row, 1)).center();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
}

// Whether `w` lies wholly on its screen.
void check_on_screen(QWidget* w, const QString& what) {
  const QRect screen = w->screen()->geometry();
  const QRect rect(w->mapToGlobal(QPoint(0, 0)), w->size());
  if (!screen.contains(rect))
    fail(QString("%1 leaves the screen: %2,%3 %4x%5")
             .arg(what)
             .arg(rect.x())
             .arg(rect.y())
             .arg(rect.width())
             .arg(rect.height()));
}

// The compression dialog with a file of a 250-character name (its row
// clicked, so the name is in the title and status line), then the box of a
// pack that failed and the dialog after it; files of the program's own
// making in `scratch`.
void compression_pictures(ProgramWindow& program, const QString& scratch) {
  // An archiver that fails the way a full disk makes 7-Zip fail. It is
  // found first along PATH.
  QDir().mkpath(scratch + "/bin");
  QFile archiver(scratch + "/bin/7zz");
  if (!archiver.open(QIODevice::WriteOnly)) return fail("no archiver script");
  archiver.write(
      "#!/bin/sh\necho 'ERROR: No space left on device' >&2\n"
      "echo 'System ERROR: E_FAIL' >&2\nexit 2\n");
  archiver.close();
  archiver.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("PATH", QFile::encodeName(scratch + "/bin") + ":" + qgetenv("PATH"));
  program.settings.general.archiver = scratch + "/bin/7zz";
  program.settings.general.autozip = true;
  program.settings.general.autozip_at = 1;

  QString name = "Holiday film from the summer in the mountains with the whole family ";
  while (name.size() < 246) name += "and friends ";
  name = name.left(246) + ".avi";
  QFile film(scratch + "/" + name);
  if (!film.open(QIODevice::WriteOnly)) return fail("no file of 250 characters");
  film.write(QByteArray(1500000, 'x'));
  film.close();

  CompressionDialog& dialog = program.compression;
  program.intake.intake_path(film.fileName());
  if (!wait_for([&] { return dialog.isVisible(); }, 10000)) return fail("no compression dialog");
  click_row(dialog.pack_list, 0);
  save(&dialog, "compression-long-name");
  check_on_screen(&dialog, "the compression dialog");
  check_on_screen(dialog.ok_button, "OK");
  check_on_screen(dialog.cancel_button, "Cancel");

  save_box_of("compression-failed-box", [&] { dialog.ok_button->click(); });
  wait_for([&] { return !dialog.run()->running(); }, 10000);
  save(&dialog, "compression-failed");
  dialog.cancel_button->click();
  program.settings.general.autozip = false;
}

// Refusals of one folder handed over: one box lists them.
void refusal_pictures(ProgramWindow& program, const QString& scratch) {
  const QString folder = scratch + "/refused";
  QDir().mkpath(folder);
  for (const char* empty : {"empty notes.txt", "empty list.csv", "nothing yet.doc"}) {
    QFile f(folder + "/" + empty);
    if (!f.open(QIODevice::WriteOnly)) return fail("no empty file");
  }
  save_box_of("refusals", [&] { program.intake.intake_path(folder); });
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
  // The pictures show where the keyboard is, as a keyboard user sees it.
  if (auto* add = window.findChild<QWidget*>("add_button"))
    focus_by_keys(add);
  else
    fail("no Add button");
  save(&window, "upload");

  window.run()->start_upload_run();
  const auto first_row_progress = [&] { return window.queue()->progress(0); };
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

  // The notification took the keyboard; the window gets it back.
  take_keyboard(&window);
  const char* page_names[] = {"upload-done", "history", "settings", "about"};
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    if (i == 2) {
      const char* sub[] = {"login", "general", "upload", "display", "connection", "proxy"};
      for (int s = 0; s < settings_tabs->count(); ++s) {
        settings_tabs->setCurrentIndex(s);
        // The page's first control that takes the keyboard has it.
        for (QWidget* w : settings_tabs->currentWidget()->findChildren<QWidget*>())
          if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            break;
          }
        save(&window, QString("settings-%1").arg(sub[s]));
      }
      settings_tabs->setCurrentIndex(0);
    } else {
      // The history page with its entries read into the links box.
      if (i == 1) window.history()->read_all();
      save(&window, page_names[i]);
    }
  }

  // The Login page's note on a password sent over plain HTTP (the local
  // service speaks HTTP).
  pages->setCurrentIndex(2);
  settings_tabs->setCurrentIndex(0);
  if (auto* password = window.findChild<QLineEdit*>("password_edit")) {
    password->setText("secret");
    save(&window, "settings-login-password");
  } else {
    fail("no password field");
  }

  QTemporaryDir scratch;
  pages->setCurrentIndex(0);
  refusal_pictures(program, scratch.path());
  compression_pictures(program, scratch.path());

  window.close_without_question();
  return failures == 0 ? 0 : 1;
}
