#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

QPointer<QWidget>& parent_widget() {
  static QPointer<QWidget> parent;
  return parent;
}

class QtDialogs : public Dialogs {
 public:
  int message(const QString& text, const QString& caption, Icon icon, Buttons buttons) override {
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
      return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Ok;
  }

  QStringList open_files(const QString& caption, const QString& filter) override {
    return QFileDialog::getOpenFileNames(parent_widget(), caption, {}, filter);
  }

  QString save_file(const QString& caption, const QString& filter) override {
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
  instance() = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>();
}

void Dialogs::set_parent(QWidget* parent) { parent_widget() = parent; }

int ScriptedDialogs::message(const QString& text, const QString& caption, Icon icon,
                             Buttons buttons) {
  asked.push_back({text, caption, icon, buttons});
  int answer = buttons == Buttons::YesNo ? Yes : Ok;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  return answer;
}

QStringList ScriptedDialogs::open_files(const QString&, const QString&) {
  if (open_names.empty()) return {};
  QStringList names = open_names.front();
  open_names.pop_front();
  return names;
}

QString ScriptedDialogs::save_file(const QString&, const QString&) {
  if (save_names.empty()) return {};
  QString name = save_names.front();
  save_names.pop_front();
  return name;
}
