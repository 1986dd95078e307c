/*
 * Shows message boxes and file pickers through one replaceable object and keeps queued tasks
 * waiting while any of them is open. The public calls test the closed flag, count themselves as
 * open and then ask the installed object, which is either the Qt one or a scripted one with
 * prepared answers. When a box or a busy phase ends, the next waiting task is posted to the event
 * loop, and each finished task posts the one after it. All calls share one Turns object without a
 * lock.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>

#include "ui/error_display.h"

namespace {

// The QPointer turns null when the window is destroyed, so a later box opens without a parent and
// not with a dangling one.
QPointer<QWidget>& parent_widget() {
  static QPointer<QWidget> parent;
  return parent;
}

// The program's one turn of questions: what is open or busy now, and the
// tasks that wait until nothing is. It belongs to the main thread.
struct Turns {
  // A count and not a flag, because a box can open while another is still on screen.
  int open_boxes = 0;
  int busy_phases = 0;
  bool closed = false;  // close_all(): nothing is shown any more
  std::deque<std::function<void()>> waiting;
  // run_waiting() is already posted; this keeps a second one from being posted beside it.
  bool task_scheduled = false;
  // Keeps the next task back while one runs, even when that task opens and closes boxes of its
  // own.
  bool task_running = false;
};

Turns& turns() {
  static Turns t;
  return t;
}

// Counts a box as open for as long as it lives.
struct OpenBox {
  OpenBox() { ++turns().open_boxes; }
  ~OpenBox() {
    // Counted down first, since the scheduling below goes ahead only at zero.
    --turns().open_boxes;
    schedule_waiting();
  }
  static void schedule_waiting();
};

// A waiting task may start: nothing is open, busy or running.
bool task_may_start() {
  const Turns& t = turns();
  return t.open_boxes == 0 && t.busy_phases == 0 && !t.task_running && !t.waiting.empty();
}

void run_waiting() {
  Turns& t = turns();
  t.task_scheduled = false;
  // Tested again, as a box may have opened since the posting. The flag is already cleared, so the
  // end of that box can post anew.
  if (!task_may_start()) return;
  // Taken out of the queue before it runs, because the task itself may call when_free() or
  // close_all() and change the queue.
  std::function<void()> task = std::move(t.waiting.front());
  t.waiting.pop_front();
  t.task_running = true;
  guarded(task);
  t.task_running = false;
  OpenBox::schedule_waiting();
}

void OpenBox::schedule_waiting() {
  if (turns().task_scheduled || !task_may_start()) return;
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object nothing can be posted; the task stays in the queue for a later
  // call.
  if (!app) return;
  turns().task_scheduled = true;
  // Queued, so the task starts from the event loop and not inside the destructor of the box that
  // has just closed.
  QMetaObject::invokeMethod(app, &run_waiting, Qt::QueuedConnection);
}

class QtDialogs : public Dialogs {
 protected:
  // Reaches each visible top-level QDialog, including those that were not opened through this
  // class.
  void close_open() override {
    // reject() ends each dialog's own event loop; the call that opened it
    // then returns as if the user had closed it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    }
  }

  int show_message(const QString& text, const QString& caption, Icon icon,
                   Buttons buttons) override {
    QMessageBox box(parent_widget());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
      case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
      case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
      case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
      case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == Buttons::YesNo) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      // Anything other than Yes, such as closing the box, counts as No.
      return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Ok;
  }

  QStringList show_open_files(const QString& caption, const QString& filter,
                              const QString& folder) override {
    return QFileDialog::getOpenFileNames(parent_widget(), caption, folder, filter);
  }

  QString show_open_folder(const QString& caption, const QString& folder) override {
    return QFileDialog::getExistingDirectory(parent_widget(), caption, folder);
  }

  QString show_save_file(const QString& caption, const QString& filter) override {
    return QFileDialog::getSaveFileName(parent_widget(), caption, {}, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  }
};

std::unique_ptr<Dialogs>& instance() {
  static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
  return dialogs;
}

}  // namespace

Dialogs& Dialogs::get() { return *instance(); }

void Dialogs::install(std::unique_ptr<Dialogs> dialogs) {
  // A null pointer brings the Qt dialogs back. The old object is destroyed here, so a reference
  // from an earlier get() must not be used any more.
  instance() = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>();
}

void Dialogs::set_parent(QWidget* parent) { parent_widget() = parent; }

int Dialogs::message(const QString& text, const QString& caption, Icon icon, Buttons buttons) {
  // After close_all() a question answers itself with No, so nothing is agreed to that the user did
  // not see.
  if (turns().closed) return buttons == Buttons::YesNo ? No : Ok;
  OpenBox open;
  return show_message(text, caption, icon, buttons);
}

QStringList Dialogs::open_files(const QString& caption, const QString& filter,
                                const QString& folder) {
  if (turns().closed) return {};
  OpenBox open;
  return show_open_files(caption, filter, folder);
}

QString Dialogs::open_folder(const QString& caption, const QString& folder) {
  if (turns().closed) return {};
  OpenBox open;
  return show_open_folder(caption, folder);
}

QString Dialogs::save_file(const QString& caption, const QString& filter) {
  if (turns().closed) return {};
  OpenBox open;
  return show_save_file(caption, filter);
}

// Even when nothing is open the task does not run inside this call; it waits for the event loop.
void Dialogs::when_free(std::function<void()> task) {
  turns().waiting.push_back(std::move(task));
  OpenBox::schedule_waiting();
}

int Dialogs::open_count() { return turns().open_boxes; }

// Holds waiting tasks back during work that shows no box. Phases may overlap; the last one to end
// lets the tasks go on.
Dialogs::Busy::Busy() { ++turns().busy_phases; }

Dialogs::Busy::~Busy() {
  --turns().busy_phases;
  OpenBox::schedule_waiting();
}

void Dialogs::close_all() {
  // Set before the open dialogs are closed, so code that goes on after its box returns cannot open
  // another.
  turns().closed = true;
  turns().waiting.clear();
  get().close_open();
}

bool Dialogs::closed_for_good() { return turns().closed; }

int ScriptedDialogs::show_message(const QString& text, const QString& caption, Icon icon,
                                  Buttons buttons) {
  asked.push_back({text, caption, icon, buttons});
  // The count already includes this box, because message() creates its OpenBox before calling
  // here.
  most_open = std::max(most_open, turns().open_boxes);
  if (while_open) {
    // A copy, since while_open may show a further message, which adds to asked.
    const Asked now = asked.back();
    while_open(now);
  }
  // Without a prepared answer a question gets Yes.
  int answer = buttons == Buttons::YesNo ? Yes : Ok;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  return answer;
}

QStringList ScriptedDialogs::show_open_files(const QString&, const QString& filter,
                                             const QString& folder) {
  open_filters << filter;
  start_folders.push_back(folder);
  // No prepared names left acts like a cancelled dialog.
  if (open_names.empty()) return {};
  QStringList names = open_names.front();
  open_names.pop_front();
  return names;
}

QString ScriptedDialogs::show_open_folder(const QString&, const QString& folder) {
  start_folders.push_back(folder);
  if (folder_names.empty()) return {};
  QString name = folder_names.front();
  folder_names.pop_front();
  return name;
}

QString ScriptedDialogs::show_save_file(const QString&, const QString& filter) {
  save_filters << filter;
  if (save_names.empty()) return {};
  QString name = save_names.front();
  save_names.pop_front();
  return name;
}
