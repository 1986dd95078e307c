// Message boxes and file dialogs go through this one seam, so window tests can
// answer them from a script instead of a person.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

class Dialogs {
 public:
  enum class Icon { Information, Question, Warning, Error };
  enum class Buttons { Ok, YesNo };
  enum Answer { Ok = 1, Yes = 6, No = 7 };

  virtual ~Dialogs() = default;
  // A modal message box; the answer. After close_all() nothing is shown any
  // more: Ok, or No for a question.
  int message(const QString& text, const QString& caption, Icon icon,
              Buttons buttons = Buttons::Ok);
  // Existing files chosen by the user; empty when cancelled. The dialog
  // starts in `folder` when one is given.
  QStringList open_files(const QString& caption, const QString& filter,
                         const QString& folder = {});
  // An existing folder chosen by the user; empty when cancelled.
  QString open_folder(const QString& caption, const QString& folder = {});
  // The chosen name (no overwrite question, no default extension); empty when cancelled.
  QString save_file(const QString& caption, const QString& filter);

  // The program-wide instance; the Qt one unless a test installed another.
  static Dialogs& get();
  static void install(std::unique_ptr<Dialogs> dialogs);
  static void set_parent(QWidget* parent);

  // One question of the program at a time: `task` (which may ask) runs from
  // the event loop once no box or dialog is open and no earlier task runs.
  // Results that arrive while the user looks at a box wait their turn
  // instead of opening a box inside that box's event loop.
  static void when_free(std::function<void()> task);
  // Boxes and dialogs open now.
  static int open_count();
  // While one lives the program is not free either: waiting tasks start after
  // it, not inside the events its work lets run (a hand-over inside another
  // file's intake would land between the volumes of one archive).
  class Busy {
   public:
    Busy();
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
  };
  // The program is ending: every open box is closed unanswered, and none
  // is shown from now on.
  static void close_all();
  static bool closed_for_good();

 protected:
  virtual int show_message(const QString& text, const QString& caption, Icon icon,
                           Buttons buttons) = 0;
  virtual QStringList show_open_files(const QString& caption, const QString& filter,
                                      const QString& folder) = 0;
  virtual QString show_open_folder(const QString& caption, const QString& folder) = 0;
  virtual QString show_save_file(const QString& caption, const QString& filter) = 0;
  // Closes what this implementation has open (close_all).
  virtual void close_open() {}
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
  QStringList save_filters;            // the filter of every save_file() asked
  QStringList open_filters;            // the filter of every open_files() asked
  std::deque<QString> folder_names;    // next results of open_folder()
  // The folder each open_files() and open_folder() started in, in order.
  std::vector<QString> start_folders;
  std::vector<Asked> asked;
  // Runs while a box is "open" (for example to let events arrive as they
  // would while a person reads it); `most_open` is the most boxes that were
  // ever open at once.
  std::function<void(const Asked&)> while_open;
  int most_open = 0;

 protected:
  int show_message(const QString& text, const QString& caption, Icon icon,
                   Buttons buttons) override;
  QStringList show_open_files(const QString& caption, const QString& filter,
                              const QString& folder) override;
  QString show_open_folder(const QString& caption, const QString& folder) override;
  QString show_save_file(const QString& caption, const QString& filter) override;
};
