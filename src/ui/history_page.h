// The History tab: history_grid over links_box, with the
// grid's popup menu history_menu and the box's popup menu links_box_menu. Every
// file operation lives in history/; this class only wires it to widgets.
#pragma once

#include <QList>
#include <QWidget>
#include <vector>

#include "history/finished_upload.h"
#include "history/history_actions.h"
#include "history/link_export.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class LineBox;
class QSplitter;
class QTableView;
class HistoryModel;
class RunControl;
struct Settings;

class HistoryPage : public QWidget {
  Q_OBJECT
 public:
  // `settings`: the settings in force (whether history is kept), owned by the
  // caller and outliving the page.
  explicit HistoryPage(const Settings& settings, QWidget* parent = nullptr);

  // Refills the grid from history.dat (created empty when missing).
  void load_history();
  // Records a finished upload when the history setting is on, then reloads
  // the grid. False (and error()) when the entry could not be added; the
  // file and the grid are unchanged then.
  bool record(const FinishedUpload& upload);
  // The "Links" button: the box shows the run's links and the History tab
  // is requested; nothing happens while there are none.
  void show_links_list();
  // The box shows the run's links (the History tab stays as it is).
  void keep_run_links_in_box();
  // The run whose links the "Links" button shows.
  void set_run(RunControl* run) { run_ = run; }
  // Copies the captions of the language in force into the page.
  void apply_captions();

  QTableView* grid() const { return history_grid_; }
  QLineEdit* search_field() const { return search_edit_; }
  QLabel* shown_count_label() const { return shown_label_; }
  LineBox* links_box() const { return links_box_; }
  HistoryModel* model() const { return model_; }

  // The grid's popup menu, and a click on a grid cell.
  void read_all();
  void read_selected();
  void delete_selected();
  void clear_history();
  // Puts back what the last "Delete Selected" or "Clear history" removed.
  void undo_deletion();
  void details_click(int column);
  // One entry's links (the selected row's): to the clipboard, or the
  // download page to the desktop's browser.
  void copy_download_link();
  void copy_delete_link();
  void open_download_page();

 signals:
  // An error for the program's error display (the debug memo).
  void error(const QString& message);
  // The page wants the History tab to become the active page.
  void request_history_tab();
  // The box's links were written to a file the user chose.
  void box_saved();
  // A note for the status bar.
  void status_message(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Settings& settings_;
  RunControl* run_ = nullptr;
  enum class Target { clipboard, file };
  enum class Form { plain, html, bbcode, markdown };
  // How a save names its file: the plain forms by their ".tXt" rules, the
  // others by the type of their form (the values of Form).
  enum class Naming { txt = -2, any_extension = -1, html = int(Form::html),
                      bbcode = int(Form::bbcode), markdown = int(Form::markdown) };

  QAction* add_action(QMenu* menu, const char* name, void (HistoryPage::*handler)());
  QList<int> selected_rows() const;
  int selected_row() const;
  // The lines of history.dat that these grid rows show, in the same order.
  QList<int> lines_of(const QList<int>& rows) const;
  void show_count();
  // Field `field` of the selected row's line; empty with no row selected.
  QString selected_link(int field) const;
  const QStringList& box() const;
  void set_box(QStringList lines);
  void update_menu_enabled();
  void note_synced_size();

  void export_kind(LinkKind kind, Form form, Target target);
  void copy_all();
  void save_all();
  void copy_both();
  void save_both();
  void clear_box();
  void to_clipboard(const QString& text);
  void save_text(const QString& text, Naming naming);

  HistoryModel* model_ = nullptr;
  QTableView* history_grid_ = nullptr;
  LineBox* links_box_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QMenu* history_menu_ = nullptr;
  QMenu* links_box_menu_ = nullptr;
  QAction* undo_action_ = nullptr;
  QLabel* search_label_ = nullptr;
  QLineEdit* search_edit_ = nullptr;
  QLabel* shown_label_ = nullptr;
  // What each deletion and clear removed, the newest last.
  std::vector<HistoryUndo> undo_stack_;
  // Size of history.dat that the grid shows line for line; -1 when unknown.
  qint64 synced_size_ = -1;
  QString refusal_said_;  // the note on an unusable history.dat said last
};
