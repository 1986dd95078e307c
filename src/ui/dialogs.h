// Message boxes and file dialogs go through this one seam, so window tests can
// answer them from a script instead of a person.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

class QWidget;

class Dialogs {
 public:
  enum class Icon { Information, Question, Warning, Error };
  enum class Buttons { Ok, YesNo };
  enum Answer { Ok = 1, Yes = 6, No = 7 };

  virtual ~Dialogs() = default;
  virtual int message(const QString& text, const QString& caption, Icon icon,
                      Buttons buttons = Buttons::Ok) = 0;
  // Existing files chosen by the user; empty when cancelled.
  virtual QStringList open_files(const QString& caption, const QString& filter) = 0;
  // The chosen name (no overwrite question, no default extension); empty when cancelled.
  virtual QString save_file(const QString& caption, const QString& filter) = 0;

  // The program-wide instance; the Qt one unless a test installed another.
  static Dialogs& get();
  static void install(std::unique_ptr<Dialogs> dialogs);
  static void set_parent(QWidget* parent);
};

// Answers from a script; records every question asked.
class ScriptedDialogs : public Dialogs {
 public:
  struct Asked {
    QString text, caption;
    Icon icon;
    Buttons buttons;
  };
  std::deque<int> answers;             // next answers to message(); Ok/Yes when empty
  std::deque<QStringList> open_names;  // next results of open_files()
  std::deque<QString> save_names;      // next results of save_file()
  std::vector<Asked> asked;

  int message(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
  QStringList open_files(const QString& caption, const QString& filter) override;
  QString save_file(const QString& caption, const QString& filter) override;
};
