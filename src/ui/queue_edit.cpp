/*
 * Lets the user edit the upload queue in its grid: select, move and delete rows, use a finished
 * row's links, and drop files in. Menu actions, grid signals and an event filter on the grid and
 * its viewport all end in the same few QueueEditor methods. These take row numbers from the grid's
 * selection and use them directly as queue rows. Moves and removals go through the run control,
 * which can refuse a move. FileDrop turns drag events on a widget into a list of local paths,
 * which the editor passes to the intake later, from the event loop.
 */
#include "ui/queue_edit.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <exception>

#include "engine/run_control.h"
#include "engine/run_view.h"
#include "engine/service_calls.h"
#include "engine/upload_queue.h"
#include "platform/shell.h"
#include "platform/wait.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/grid_view.h"
#include "ui/queue_model.h"

namespace {

// The time in milliseconds that take_dropped_files works before events get a turn. It is checked
// between paths, so one slow path can exceed it.
constexpr int kDropSliceMs = 15;

// Pending events run, then a short pause, so a click that arrives while a
// long edit works is seen.
void let_messages_run() {
  process_messages();
  QThread::msleep(1);
}

// A drop from the file manager copies or links; accepting a move would let
// the file manager delete the user's file once it sits in our queue.
bool choose_drop_action(QDropEvent* e) {
  // Copy is preferred when the source offers both. A source that offers only a move is refused.
  if (e->possibleActions() & Qt::CopyAction) {
    e->setDropAction(Qt::CopyAction);
  } else if (e->possibleActions() & Qt::LinkAction) {
    e->setDropAction(Qt::LinkAction);
  } else {
    return false;
  }
  // accept() keeps the action chosen above; acceptProposedAction() would put back the proposed
  // one, which may be a move.
  e->accept();
  return true;
}

// One local file among the URLs is enough; the drop itself skips the others.
bool has_local_file(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& u : mime->urls())
    if (u.isLocalFile()) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- FileDrop

FileDrop::FileDrop(QObject* parent) : QObject(parent) {}

// Detaching removes the filter, stops the widget from accepting drops and ends a hover still being
// shown.
FileDrop::~FileDrop() { set_destination(nullptr); }

void FileDrop::set_destination(QWidget* widget) {
  if (widget == destination_) return;
  if (destination_) {
    // Must run while destination_ is still set, because set_enabled does nothing without a
    // destination.
    set_enabled(false);
    destination_->removeEventFilter(this);
    destination_ = nullptr;
  }
  if (!widget) return;
  destination_ = widget;
  destination_->installEventFilter(this);
  // A new destination starts enabled, even if the one before it had been switched off.
  set_enabled(true);
}

void FileDrop::set_enabled(bool enabled) {
  // Without a destination the request is dropped, not remembered for a later one.
  if (!destination_) return;
  enabled_ = enabled;
  destination_->setAcceptDrops(enabled);
  // Once disabled, the filter no longer handles the DragLeave of a drag in progress, so the hover
  // has to end here.
  if (!enabled) set_hover(false);
}

void FileDrop::set_hover(bool hover) {
  // DragMove arrives again and again during a drag; the signal goes out only when the state
  // changes.
  if (hover == hover_) return;
  hover_ = hover;
  emit hover_changed(hover);
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
  // While enabled, the enter, move and drop events below are consumed even when refused, so the
  // widget's own drag handling does not see them.
  if (watched != destination_ || !enabled_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
      auto* e = static_cast<QDragMoveEvent*>(event);
      const bool takes = has_local_file(e->mimeData()) && choose_drop_action(e);
      if (!takes) e->ignore();
      set_hover(takes);
      return true;
    }
    case QEvent::DragLeave:
      set_hover(false);
      return QObject::eventFilter(watched, event);
    case QEvent::Drop: {
      // A drop ends the drag without a DragLeave, so the hover is cleared here.
      set_hover(false);
      auto* e = static_cast<QDropEvent*>(event);
      // The drop is an event of its own: the action chosen during the moves has to be chosen again
      // on it.
      if (!has_local_file(e->mimeData()) || !choose_drop_action(e)) {
        e->ignore();
        return true;
      }
      // Receivers get begin_drop first, then a folder_not_allowed for each refused path, and
      // dropped last, even if no path was left.
      emit begin_drop();
      files_.clear();
      for (const QUrl& u : e->mimeData()->urls()) {
        if (!u.isLocalFile()) continue;
        const QString path = QDir::toNativeSeparators(u.toLocalFile());
        // With folders not allowed, a path that does not exist is turned down as well, since
        // isFile() is false for it.
        if (allow_folders_ || QFileInfo(path).isFile())
          files_ << path;
        else
          emit folder_not_allowed(path);
      }
      emit dropped(files_, files_.size(), e->position().toPoint());
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

// ---------------------------------------------------------------- QueueEditor

QueueEditor::QueueEditor(UploadQueue* queue, GridView* grid, RunControl* run, RunView* view,
                         std::function<void(const QString&)> intake, QObject* parent)
    : QObject(parent),
      queue_(queue),
      grid_(grid),
      run_(run),
      view_(view),
      intake_(std::move(intake)) {
  setObjectName("queue_editor");
  // The grid is the menu's parent and deletes it. The captions stay empty until apply_captions
  // below.
  queue_menu = new QMenu(grid_);
  queue_menu->setObjectName("queue_menu");
  move_menu = queue_menu->addMenu(QString());
  move_menu->setObjectName("move_menu");
  move_up_action = move_menu->addAction(QString());
  move_up_action->setObjectName("move_up_action");
  move_down_action = move_menu->addAction(QString());
  move_down_action->setObjectName("move_down_action");
  queue_menu->addSeparator();
  delete_selected_action = queue_menu->addAction(QString());
  delete_selected_action->setObjectName("delete_selected_action");
  // Shown in the menu; the key itself is the grid's (eventFilter).
  delete_selected_action->setShortcut(QKeySequence(Qt::Key_Delete));
  // Keeps the shortcut from firing elsewhere in the window, so Delete in another field does not
  // remove rows.
  delete_selected_action->setShortcutContext(Qt::WidgetShortcut);
  delete_all_action = queue_menu->addAction(QString());
  delete_all_action->setObjectName("delete_all_action");
  // A finished row's own links.
  queue_menu->addSeparator();
  copy_download_link_action = queue_menu->addAction(QString());
  copy_download_link_action->setObjectName("copy_download_link_action");
  copy_delete_link_action = queue_menu->addAction(QString());
  copy_delete_link_action->setObjectName("copy_delete_link_action");
  open_download_page_action = queue_menu->addAction(QString());
  open_download_page_action->setObjectName("open_download_page_action");
  // The row is looked up when the entry is chosen, not when the menu opens.
  connect(copy_download_link_action, &QAction::triggered, this,
          [this] { copy_download_link(link_row()); });
  connect(copy_delete_link_action, &QAction::triggered, this,
          [this] { copy_delete_link(link_row()); });
  connect(open_download_page_action, &QAction::triggered, this,
          [this] { open_download_page(link_row()); });
  // A double click on a finished row copies its download link.
  connect(grid_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { copy_download_link(index.row()); });
  connect(move_up_action, &QAction::triggered, this, [this] { guarded([&] { move_up(); }); });
  connect(move_down_action, &QAction::triggered, this, [this] { guarded([&] { move_down(); }); });
  connect(delete_selected_action, &QAction::triggered, this,
          [this] { guarded([&] { delete_selected(); }); });
  connect(delete_all_action, &QAction::triggered, this, [this] { guarded([&] { delete_all(); }); });
  // Needs every action above to exist already.
  apply_captions();

  // Two filters are needed: keys arrive at the grid itself, mouse and context menu events at its
  // viewport.
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);
  // Without tracking, moves would arrive only while a button is held, and the menu entries would
  // not be refreshed in passing.
  grid_->viewport()->setMouseTracking(true);

  // A row dragged with the mouse moves when the run control allows it.
  grid_->set_rows_draggable(true);
  connect(grid_, &GridView::row_dragged, this,
          [this](int from, int to) { guarded([&] { row_dragged(from, to); }); });

  file_drop = new FileDrop(this);
  file_drop->setObjectName("file_drop");
  // Installed after the editor's own filter on the viewport; Qt asks the filter installed last
  // first, so drags reach FileDrop before the editor.
  file_drop->set_destination(grid_->viewport());
  file_drop->set_allow_folders(true);
  connect(file_drop, &FileDrop::hover_changed, this,
          [this](bool hover) { grid_->set_drop_hover(hover, msg(Msg::DropHere)); });
  // The paths go to the intake after the drop has been answered, so the file
  // manager is not kept waiting while the intake asks its questions.
  connect(file_drop, &FileDrop::dropped, this, [this](const QStringList& files, int, QPoint) {
    // FileDrop clears its list at the next drop, so the queued call holds a list of its own.
    const QStringList copy = files;
    QMetaObject::invokeMethod(
        this, [this, copy] { guarded([&] { take_dropped_files(copy); }); }, Qt::QueuedConnection);
  });
}

// Sets texts only, so it can run again whenever the language changes.
void QueueEditor::apply_captions() {
  move_menu->setTitle(msg(Msg::QueueMove));
  move_up_action->setText(msg(Msg::QueueUp));
  move_down_action->setText(msg(Msg::QueueDown));
  delete_selected_action->setText(msg(Msg::QueueDeleteSelected));
  delete_all_action->setText(msg(Msg::QueueDeleteAll));
  copy_download_link_action->setText(msg(Msg::CopyDownloadLink));
  copy_delete_link_action->setText(msg(Msg::CopyDeleteLink));
  open_download_page_action->setText(msg(Msg::OpenDownloadPage));
}

// ---------------------------------------------------------------- one row's links

int QueueEditor::link_row() const {
  // The current row counts only if it is selected too: a Ctrl+click can deselect a row and leave
  // it current.
  const int current = grid_->selectionModel()->currentIndex().row();
  if (current >= 0 && grid_->selectionModel()->isRowSelected(current, {})) return current;
  // The first selected row, from the ranges: all of many rows may be selected.
  int first = -1;
  // Ranges come in no fixed order: 7 to 9 followed by 2 to 4 gives row 2. With nothing selected
  // the result is -1.
  for (const QItemSelectionRange& range : grid_->selectionModel()->selection())
    if (first < 0 || range.top() < first) first = range.top();
  return first;
}

void QueueEditor::copy_download_link(int row) {
  // The row can be -1 from link_row. An empty link leaves the clipboard and the status panel as
  // they were.
  const QString link = queue_->download_link(row);
  if (link.isEmpty()) return;
  QGuiApplication::clipboard()->setText(link);
  view_->set_panel(Panel::Status, msg(Msg::DownloadLinkCopied));
}

void QueueEditor::copy_delete_link(int row) {
  const QString link = queue_->delete_link(row);
  if (link.isEmpty()) return;
  QGuiApplication::clipboard()->setText(link);
  view_->set_panel(Panel::Status, msg(Msg::DeleteLinkCopied));
}

void QueueEditor::open_download_page(int row) {
  // Only a web address goes to the browser, never a file or a program.
  const QString link = queue_->download_link(row);
  if (is_web_link(link)) Shell::get().open_url(link);
}

// Moves over this widget then refresh the menu entries through eventFilter, which still lets the
// widget have them.
void QueueEditor::watch_mouse_moves(QWidget* widget) {
  widget->setMouseTracking(true);
  widget->installEventFilter(this);
}

QList<int> QueueEditor::selected_rows() const {
  // Ranges may overlap (a row selected twice): each row is named once.
  QList<int> rows;
  const QItemSelection sel = grid_->selectionModel()->selection();
  for (const QItemSelectionRange& range : sel)
    for (int r = range.top(); r <= range.bottom() && r < queue_->row_count(); ++r) rows << r;
  // unique() removes only neighbouring duplicates, hence the sort: ranges 3 to 5 and 5 to 6 give
  // 3, 4, 5, 5, 6 and then 3, 4, 5, 6.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void QueueEditor::select_only(int row) {
  // Makes the row current as well as selected; move_down starts from the current row, so repeated
  // moves follow the same entry.
  grid_->selectionModel()->setCurrentIndex(
      grid_->model()->index(row, COL_FILENAME),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QueueEditor::select_all_rows() {
  const int rows = queue_->row_count();
  // An empty queue has no last row to build the range from.
  if (rows == 0) return;
  grid_->selectionModel()->select(
      QItemSelection(grid_->model()->index(0, 0), grid_->model()->index(rows - 1, COL_COUNT - 1)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---------------------------------------------------------------- deleting

void QueueEditor::delete_selected() {
  // Handlers that run here may change the rows, so the selection is read only afterwards.
  let_messages_run();
  // The run control keeps its row in work and its totals right.
  run_->remove_rows(selected_rows());
}

// Removes the rows even if the abort fails: the exception is kept and thrown again once the rows
// have been dealt with.
void QueueEditor::delete_all() {
  std::exception_ptr failure;
  if (run_->uploading()) {
    try {
      run_->abort_upload();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  wait_with_messages(10);
  let_messages_run();
  // Selected only after events have run, so rows that were added meanwhile are deleted too.
  select_all_rows();
  delete_selected();
  run_->restart_from_top_if_empty();
  // After a failed abort the method ends here, and the run control is not told that all rows were
  // deleted.
  if (failure) std::rethrow_exception(failure);
  run_->all_rows_deleted();
}

// ---------------------------------------------------------------- moving

void QueueEditor::move_up() {
  const QList<int> rows = selected_rows();
  // Unlike move_down, this needs exactly one selected row and does nothing with several.
  if (rows.size() != 1 || queue_->row_count() == 0) return;
  const int s = rows.first();
  // The selection follows only a move that was made: row 3 goes to 2 and row 2 is selected. Row 0
  // stays.
  if (s > 0 && run_->move_row(s, s - 1)) select_only(s - 1);
}

void QueueEditor::move_down() {
  if (queue_->row_count() == 0) return;
  // With several rows selected it is the current row that moves.
  int s = grid_->selectionModel()->currentIndex().row();
  if (s < 0) {
    const QList<int> rows = selected_rows();
    if (rows.isEmpty()) return;
    s = rows.first();
  }
  // The last row has nowhere to go: with five rows, row 4 fails the test 4 < 4.
  if (s < queue_->row_count() - 1 && run_->move_row(s, s + 1)) select_only(s + 1);
}

bool QueueEditor::may_move_row(int from, int to) const { return run_->may_move_row(from, to); }

void QueueEditor::row_dragged(int from, int to) {
  // After a refused move the selection stays as it was.
  if (run_->move_row(from, to)) select_only(to);
}

// ---------------------------------------------------------------- menu, keys, drops

void QueueEditor::update_menu_entries() {
  // Depends on the rows, not on the selection. The Delete key obeys this state too, as eventFilter
  // checks the action first.
  const bool has_rows = queue_->row_count() > 0;
  move_menu->menuAction()->setEnabled(has_rows);
  delete_selected_action->setEnabled(has_rows);
  delete_all_action->setEnabled(has_rows);
}

void QueueEditor::update_link_entries() {
  const int row = link_row();
  copy_download_link_action->setEnabled(!queue_->download_link(row).isEmpty());
  copy_delete_link_action->setEnabled(!queue_->delete_link(row).isEmpty());
  // Stricter than the copy entry: a link that is not a web address can be copied but not opened.
  open_download_page_action->setEnabled(is_web_link(queue_->download_link(row)));
}

void QueueEditor::popup_delete_menu(QPoint global) {
  // The entries are refreshed first because popup() shows the menu and returns without waiting for
  // a choice.
  update_menu_entries();
  update_link_entries();
  queue_menu->popup(global);
}

void QueueEditor::take_dropped_files(const QStringList& files) {
  // One batch: the refusals of the whole drop come in one box at the end.
  const Dialogs::Busy batch;
  // Events run every few milliseconds, not after each path: a drop of a
  // hundred thousand files would otherwise sleep for minutes.
  QElapsedTimer slice;
  slice.start();
  for (const QString& path : files) {
    intake_(path);
    // At 4 ms a path, the fourth path brings the slice to 16 ms and events run. The timer restarts
    // after them, so their own time is not counted.
    if (slice.elapsed() >= kDropSliceMs) {
      process_messages();
      slice.start();
    }
  }
  process_messages();
  // The saved queue is flushed once for the whole drop, after the last path.
  run_->flush_saved_queue();
}

bool QueueEditor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Handled before the checks on the sender, since moves also come from widgets given to
  // watch_mouse_moves. False lets the move go on to its widget.
  if (type == QEvent::MouseMove) {
    update_menu_entries();
    return false;
  }
  if (type == QEvent::ContextMenu && watched == grid_->viewport()) {
    // queue_menu is the queue's own popup menu as well.
    guarded([&] { popup_delete_menu(static_cast<QContextMenuEvent*>(event)->globalPos()); });
    return true;
  }
  if (watched != grid_ || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride))
    return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Delete counts with any modifier, while select all needs exactly Ctrl+A.
  const bool del = key->key() == Qt::Key_Delete;
  const bool select_all = key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier;
  if (!del && !select_all) return false;
  // Accepting the override makes Qt deliver the same key again as a KeyPress, and only that second
  // event does the work below.
  if (type == QEvent::ShortcutOverride) {
    // The queue's own keys win over window shortcuts while it has the focus.
    key->accept();
    return true;
  }
  if (del) {
    // Goes through the action, so the key runs the same guarded deletion as the menu entry.
    if (delete_selected_action->isEnabled()) delete_selected_action->trigger();
  } else {
    select_all_rows();
  }
  return true;
}
