// Editing the upload queue (delete selected, delete all, move up and down,
// dragging a row) and files dropped from the file manager onto it. Every edit
// goes through the run control, which keeps its row in work on the file in
// work (no move takes it away, none puts another row into its place) and its
// totals right.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class GridView;
class RunControl;
class RunView;
class UploadQueue;

// Takes file drops from the file manager on one widget. Lives beside the
// widget, never a window of its own.
class FileDrop : public QObject {
  Q_OBJECT
 public:
  explicit FileDrop(QObject* parent = nullptr);
  ~FileDrop() override;

  // The widget that receives the drops (for a scroll area, its viewport).
  // Setting one hooks it and enables the target; nullptr unhooks it.
  void set_destination(QWidget* widget);
  QWidget* destination() const { return destination_; }
  // Only while a destination is set; otherwise the call does nothing.
  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }
  // true: every dropped path is passed on; false: only existing files, and
  // folder_not_allowed() for each other path.
  void set_allow_folders(bool allow) { allow_folders_ = allow; }
  bool allow_folders() const { return allow_folders_; }

  // The paths of the last drop (emptied when the next drop begins).
  const QStringList& files() const { return files_; }
  int file_count() const { return files_.size(); }

 signals:
  void begin_drop();
  // Once per drop, after all paths were read; `at` in the widget's coordinates.
  void dropped(const QStringList& files, int file_count, QPoint at);
  void folder_not_allowed(const QString& file_name);
  // Files the target would take hover over it (true), or left or were dropped.
  void hover_changed(bool hover);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> destination_;
  bool enabled_ = false;
  bool allow_folders_ = true;
  QStringList files_;
  bool hover_ = false;
  void set_hover(bool hover);
};

class QueueEditor : public QObject {
  Q_OBJECT
 public:
  // `intake` is the program's intake_path; every dropped path goes to it.
  QueueEditor(UploadQueue* queue, GridView* grid, RunControl* run, RunView* view,
              std::function<void(const QString&)> intake, QObject* parent = nullptr);

  // The queue's popup menu.
  QMenu* menu() const { return queue_menu; }
  FileDrop* drop_target() const { return file_drop; }
  // Copies the captions of the language in force into the menu.
  void apply_captions();
  // Mouse movement over `widget` (the "Delete" button) updates the menu's
  // entries like movement over the queue does.
  void watch_mouse_moves(QWidget* widget);

  void delete_selected();
  void delete_all();
  void move_up();
  void move_down();
  // Whether a row may be dragged from `from` to `to`.
  bool may_move_row(int from, int to) const;
  // Enables "Move File", "Delete Selected" and "Delete All" when the queue
  // has rows, disables them when it has none.
  void update_menu_entries();
  // Enables the link entries when the row they work on has links.
  void update_link_entries();
  // A finished row's links: to the clipboard (the status bar says so), or
  // the download page to the desktop's browser. A row without links: nothing.
  void copy_download_link(int row);
  void copy_delete_link(int row);
  void open_download_page(int row);
  // The row the link entries work on: the current row when selected, else
  // the first selected one; -1 with none.
  int link_row() const;
  // The "Delete" button's mouse release: the menu at `global`.
  void popup_delete_menu(QPoint global);
  // Every dropped path to the intake, in order. An intake error ends the
  // loop and is thrown on.
  void take_dropped_files(const QStringList& files);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<int> selected_rows() const;
  void select_only(int row);
  void select_all_rows();
  void row_dragged(int from, int to);

  UploadQueue* queue_;
  GridView* grid_;
  RunControl* run_;
  RunView* view_;
  std::function<void(const QString&)> intake_;

  QMenu* queue_menu = nullptr;
  QMenu* move_menu = nullptr;
  QAction* move_up_action = nullptr;
  QAction* move_down_action = nullptr;
  QAction* delete_selected_action = nullptr;
  QAction* delete_all_action = nullptr;
  QAction* copy_download_link_action = nullptr;
  QAction* copy_delete_link_action = nullptr;
  QAction* open_download_page_action = nullptr;
  FileDrop* file_drop = nullptr;
};
