/*
 * Shows the upload history in a sortable, searchable grid and gathers link blocks in a text box,
 * from which links are copied or saved in several forms. Grid rows are view positions: commands
 * turn them into line numbers of the history text before reading or deleting. Commands that change
 * the file also bring the grid back into step, by appending the new bytes, setting the new text or
 * loading again, and synced_size_ tells whether the quick append may be tried. Deletions and
 * clears push a step onto undo_stack_. Menu actions are found by object name, both for wiring and
 * for captions.
 */
#include "ui/history_page.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "engine/run_control.h"
#include "engine/service_calls.h"
#include "history/history_actions.h"
#include "history/history_file.h"
#include "history/history_recorder.h"
#include "history/history_model.h"
#include "platform/shell.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/line_box.h"

namespace {

// The grid shows Msg::HistoryEmpty over itself while it has no rows.
class HistoryGridView : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  // The base class paints first, so the hint lands on top of the empty grid. A table view draws on
  // its viewport, so the painter has to open there and not on the view itself.
  void paintEvent(QPaintEvent* event) override {
    QTableView::paintEvent(event);
    if (model() && model()->rowCount() > 0) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
               msg(Msg::HistoryEmpty));
  }
};

// The Details cell looks like a link.
class LinkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // Alters just the option used for drawing this cell. Both text colours are set because a
  // selected row is drawn with HighlightedText; lighter(160) gives the link 1.6 times its
  // brightness there, to stand out from the selection colour.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->font.setUnderline(true);
    const QColor link = option->palette.color(QPalette::Link);
    option->palette.setColor(QPalette::Text, link);
    option->palette.setColor(QPalette::HighlightedText, link.lighter(160));
    option->displayAlignment = Qt::AlignCenter;
  }
};

}  // namespace

// Builds the widgets first, then the menus with textless actions, then the wiring of the
// table-driven actions. The captions come last, because apply_captions() uses the labels, the
// model and the named actions made before it.
HistoryPage::HistoryPage(const Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  model_ = new HistoryModel(this);

  history_grid_ = new HistoryGridView(this);
  history_grid_->setObjectName("history_grid");
  history_grid_->setModel(model_);
  history_grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  history_grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  history_grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  history_grid_->setWordWrap(false);
  history_grid_->setTabKeyNavigation(false);
  history_grid_->verticalHeader()->setVisible(false);
  history_grid_->verticalHeader()->setSectionsMovable(false);
  history_grid_->verticalHeader()->setDefaultSectionSize(history_grid_->fontMetrics().height() + 6);
  history_grid_->horizontalHeader()->setHighlightSections(false);
  history_grid_->horizontalHeader()->setSectionResizeMode(HistoryModel::col_filename,
                                                          QHeaderView::Stretch);
  history_grid_->setColumnWidth(HistoryModel::col_number, 40);
  // The view does not take ownership of a delegate, so the page is its parent and deletes it.
  history_grid_->setItemDelegateForColumn(HistoryModel::col_details, new LinkDelegate(this));
  history_grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Without tracking, move events would arrive only while a button is held. eventFilter() needs
  // them on plain hovering, to refresh which menu entries are enabled before the menu opens.
  history_grid_->setMouseTracking(true);
  // Two filters are needed: key presses go to the grid itself, mouse moves to its viewport.
  history_grid_->installEventFilter(this);
  history_grid_->viewport()->installEventFilter(this);

  links_box_ = new LineBox(this);
  links_box_->setObjectName("links_box");
  links_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  links_box_->setContextMenuPolicy(Qt::CustomContextMenu);

  // The search above the grid: it shows the entries that hold every word
  // typed, and how many of all those are.
  search_label_ = new QLabel(this);
  search_label_->setObjectName("history_search_label");
  search_edit_ = new QLineEdit(this);
  search_edit_->setObjectName("history_search");
  search_edit_->setClearButtonEnabled(true);
  search_edit_->installEventFilter(this);
  search_label_->setBuddy(search_edit_);
  shown_label_ = new QLabel(this);
  shown_label_->setObjectName("history_shown_count");
  auto* search_row = new QHBoxLayout;
  search_row->setContentsMargins(0, 0, 0, 0);
  search_row->addWidget(search_label_);
  search_row->addWidget(search_edit_, 1);
  search_row->addWidget(shown_label_);
  auto* grid_box = new QWidget(this);
  auto* grid_layout = new QVBoxLayout(grid_box);
  grid_layout->setContentsMargins(0, 0, 0, 0);
  grid_layout->addLayout(search_row);
  grid_layout->addWidget(history_grid_);
  // Filters at each change of the text, so clearing the field with its button or with Escape also
  // ends the search.
  connect(search_edit_, &QLineEdit::textChanged, model_, &HistoryModel::set_search);
  connect(model_, &HistoryModel::view_changed, this, &HistoryPage::show_count);
  // A click on a header orders by its column, a second one the other way.
  QHeaderView* header = history_grid_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Set before the connection below, so this first indicator does not call sort().
  header->setSortIndicator(HistoryModel::col_number, Qt::AscendingOrder);
  connect(header, &QHeaderView::sortIndicatorChanged, this,
          [this, header](int column, Qt::SortOrder order) {
            // The Details column cannot be sorted by, so the indicator jumps back to the model's
            // own column and order. That reset emits the signal again with those values, and the
            // second pass goes through the sort() branch.
            if (column == HistoryModel::col_details)
              header->setSortIndicator(model_->sort_column(), model_->sort_order());
            else
              model_->sort(column, order);
          });

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName("history_splitter");
  splitter_->addWidget(grid_box);
  splitter_->addWidget(links_box_);
  // Neither part can be dragged down to nothing.
  splitter_->setChildrenCollapsible(false);
  // Extra height is shared about 3 to 2: of 100 more pixels the grid gets some 60 and the box 40.
  splitter_->setStretchFactor(0, 3);
  splitter_->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 4);  // as the upload page
  layout->addWidget(splitter_);

  history_menu_ = new QMenu(this);
  history_menu_->setObjectName("history_menu");
  add_action(history_menu_, "read_all_action", &HistoryPage::read_all);
  add_action(history_menu_, "read_selected_action", &HistoryPage::read_selected);
  add_action(history_menu_, "delete_entries_action", &HistoryPage::delete_selected);
  add_action(history_menu_, "clear_history_action", &HistoryPage::clear_history);
  // Every deletion and clear can be undone, newest first, until the program ends.
  undo_action_ = add_action(history_menu_, "undo_deletion_action", &HistoryPage::undo_deletion);
  undo_action_->setShortcut(QKeySequence::Undo);
  // The shortcut answers while the focus is on the page or a widget inside it, so other pages keep
  // their own Ctrl+Z.
  undo_action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  undo_action_->setEnabled(false);
  // The action must belong to the page as well: held by the popup menu alone, its shortcut would
  // not react to keys pressed in the page.
  addAction(undo_action_);
  history_menu_->addSeparator();
  add_action(history_menu_, "copy_download_link_action", &HistoryPage::copy_download_link);
  add_action(history_menu_, "copy_delete_link_action", &HistoryPage::copy_delete_link);
  add_action(history_menu_, "open_download_page_action", &HistoryPage::open_download_page);
  // A scroll area reports this position in viewport coordinates, so the viewport maps it to the
  // screen. Mapping through the grid would shift the menu by the header's height.
  connect(history_grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    history_menu_->popup(history_grid_->viewport()->mapToGlobal(pos));
  });
  // Just the column is passed on. The row comes from selected_row(), so a mouse click and the
  // Enter key share one path.
  connect(history_grid_, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { details_click(index.column()); });

  links_box_menu_ = new QMenu(this);
  links_box_menu_->setObjectName("links_box_menu");
  // The menu's own action gets the name too, since apply_captions() looks for a QAction and sets
  // the submenu's title through it.
  const auto submenu = [this](const char* name) {
    QMenu* menu = links_box_menu_->addMenu(QString());
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
  };
  QMenu* copy = submenu("copy_menu");
  add_action(copy, "copy_all_action", &HistoryPage::copy_all);
  // Actions added with nullptr get their handler from the one_kind table below. A new one needs a
  // row there, or choosing it does nothing.
  add_action(copy, "copy_download_links_action", nullptr);
  add_action(copy, "copy_delete_links_action", nullptr);
  add_action(copy, "copy_both_links_action", &HistoryPage::copy_both);
  QMenu* copy_as = submenu("copy_as_menu");
  add_action(copy_as, "copy_download_html_action", nullptr);
  add_action(copy_as, "copy_download_bbcode_action", nullptr);
  add_action(copy_as, "copy_delete_html_action", nullptr);
  add_action(copy_as, "copy_delete_bbcode_action", nullptr);
  add_action(copy_as, "copy_download_markdown_action", nullptr);
  add_action(copy_as, "copy_delete_markdown_action", nullptr);
  QMenu* save = submenu("save_menu");
  add_action(save, "save_all_action", &HistoryPage::save_all);
  add_action(save, "save_download_links_action", nullptr);
  add_action(save, "save_delete_links_action", nullptr);
  add_action(save, "save_both_links_action", &HistoryPage::save_both);
  // The same forms as "Copy All As ..", each to a file of its type.
  save->addSeparator();
  add_action(save, "save_download_html_action", nullptr);
  add_action(save, "save_download_bbcode_action", nullptr);
  add_action(save, "save_delete_html_action", nullptr);
  add_action(save, "save_delete_bbcode_action", nullptr);
  add_action(save, "save_download_markdown_action", nullptr);
  add_action(save, "save_delete_markdown_action", nullptr);
  add_action(links_box_menu_, "clear_links_box_action", &HistoryPage::clear_box);

  // The one-kind entries differ only in kind, form and target.
  const struct {
    const char* name;
    LinkKind kind;
    Form form;
    Target target;
  } one_kind[] = {
      {"copy_download_links_action", LinkKind::download, Form::plain, Target::clipboard},
      {"copy_delete_links_action", LinkKind::remove, Form::plain, Target::clipboard},
      {"copy_download_html_action", LinkKind::download, Form::html, Target::clipboard},
      {"copy_download_bbcode_action", LinkKind::download, Form::bbcode, Target::clipboard},
      {"copy_delete_html_action", LinkKind::remove, Form::html, Target::clipboard},
      {"copy_delete_bbcode_action", LinkKind::remove, Form::bbcode, Target::clipboard},
      {"copy_download_markdown_action", LinkKind::download, Form::markdown, Target::clipboard},
      {"copy_delete_markdown_action", LinkKind::remove, Form::markdown, Target::clipboard},
      {"save_download_links_action", LinkKind::download, Form::plain, Target::file},
      {"save_delete_links_action", LinkKind::remove, Form::plain, Target::file},
      {"save_download_html_action", LinkKind::download, Form::html, Target::file},
      {"save_download_bbcode_action", LinkKind::download, Form::bbcode, Target::file},
      {"save_delete_html_action", LinkKind::remove, Form::html, Target::file},
      {"save_delete_bbcode_action", LinkKind::remove, Form::bbcode, Target::file},
      {"save_download_markdown_action", LinkKind::download, Form::markdown, Target::file},
      {"save_delete_markdown_action", LinkKind::remove, Form::markdown, Target::file},
  };
  for (const auto& entry : one_kind) {
    // The search goes down into the submenus. Each name in the table must match an action added
    // above, otherwise there is nothing to connect.
    QAction* action = links_box_menu_->findChild<QAction*>(entry.name);
    // The entry is captured by value because the table is a local of the constructor and is gone
    // by the time an action is triggered.
    connect(action, &QAction::triggered, this,
            [this, entry] { export_kind(entry.kind, entry.form, entry.target); });
  }
  connect(links_box_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    links_box_menu_->popup(links_box_->viewport()->mapToGlobal(pos));
  });

  apply_captions();
}

// The text stays empty until apply_captions() finds the action by this name. A null handler leaves
// the action unconnected for the caller to wire.
QAction* HistoryPage::add_action(QMenu* menu, const char* name, void (HistoryPage::*handler)()) {
  QAction* action = menu->addAction(QString());
  action->setObjectName(name);
  if (handler) connect(action, &QAction::triggered, this, handler);
  return action;
}

// Sets every text from the current message table and can run again after the language changes. The
// names here must stay equal to those given in the constructor: an unknown name is skipped
// silently and its entry stays blank.
void HistoryPage::apply_captions() {
  const auto caption = [this](const char* name, const QString& text) {
    if (auto* action = findChild<QAction*>(name)) action->setText(text);
  };
  caption("read_all_action", msg(Msg::HistoryReadAll));
  caption("read_selected_action", msg(Msg::HistoryReadSelected));
  caption("delete_entries_action", msg(Msg::HistoryDelete));
  caption("clear_history_action", msg(Msg::HistoryClear));
  search_label_->setText(msg(Msg::HistorySearch));
  search_edit_->setPlaceholderText(msg(Msg::HistorySearchHint));
  // The label's text carries marks that a screen reader should not speak: a label such as "&Find:"
  // gives the name "Find".
  search_edit_->setAccessibleName(QString(msg(Msg::HistorySearch)).remove(u'&').remove(u':'));
  search_edit_->setAccessibleDescription(msg(Msg::HistorySearchHint));
  show_count();
  caption("undo_deletion_action", msg(Msg::HistoryUndo));
  caption("copy_download_link_action", msg(Msg::CopyDownloadLink));
  caption("copy_delete_link_action", msg(Msg::CopyDeleteLink));
  caption("open_download_page_action", msg(Msg::OpenDownloadPage));
  caption("copy_menu", msg(Msg::MenuCopy));
  caption("copy_as_menu", msg(Msg::MenuCopyAs));
  caption("save_menu", msg(Msg::MenuSave));
  caption("clear_links_box_action", msg(Msg::MenuClear));
  caption("copy_all_action", msg(Msg::MenuCopyAll));
  caption("copy_download_links_action", msg(Msg::MenuCopyDownload));
  caption("copy_delete_links_action", msg(Msg::MenuCopyRemove));
  caption("copy_both_links_action", msg(Msg::MenuCopyBoth));
  caption("copy_download_html_action", msg(Msg::MenuDownloadHtml));
  caption("copy_download_bbcode_action", msg(Msg::MenuDownloadBbcode));
  // The entries for delete links in a markup form join the translated prefix with fixed words.
  caption("copy_delete_html_action", msg(Msg::RemovePrefix) + QStringLiteral("HTML Links"));
  caption("copy_delete_bbcode_action", msg(Msg::RemovePrefix) + QStringLiteral("BBCode Links"));
  caption("copy_download_markdown_action", msg(Msg::MenuDownloadMarkdown));
  caption("copy_delete_markdown_action", msg(Msg::RemovePrefix) + QStringLiteral("Markdown Links"));
  caption("save_all_action", msg(Msg::MenuSaveAll));
  caption("save_download_links_action", msg(Msg::MenuSaveDownload));
  caption("save_delete_links_action", msg(Msg::MenuSaveRemove));
  caption("save_both_links_action", msg(Msg::MenuSaveBoth));
  // The save entries reuse the texts of the "copy as" entries; the submenu they stand in tells
  // them apart.
  caption("save_download_html_action", msg(Msg::MenuDownloadHtml));
  caption("save_download_bbcode_action", msg(Msg::MenuDownloadBbcode));
  caption("save_delete_html_action", msg(Msg::RemovePrefix) + QStringLiteral("HTML Links"));
  caption("save_delete_bbcode_action", msg(Msg::RemovePrefix) + QStringLiteral("BBCode Links"));
  caption("save_download_markdown_action", msg(Msg::MenuDownloadMarkdown));
  caption("save_delete_markdown_action", msg(Msg::RemovePrefix) + QStringLiteral("Markdown Links"));
  model_->captions_changed();
  history_grid_->setAccessibleName(msg(Msg::NameHistory));
  history_grid_->setAccessibleDescription(msg(Msg::DescHistory));
  links_box_->setAccessibleName(msg(Msg::NameLinksBox));
  // The hint over an empty grid is fetched while painting, so a repaint is what brings it into the
  // new language.
  history_grid_->viewport()->update();
}

// ---- history ----

void HistoryPage::load_history() {
  QString refused;
  model_->set_text(load_history_text(history_path(), &refused));
  note_synced_size();
  // Said once, not at every show of the window.
  if (refused != refusal_said_ && !refused.isEmpty()) emit error(refused);
  // Stored even when empty: after a load without a refusal the memory is blank again, so the same
  // refusal is reported anew if it comes back later.
  refusal_said_ = refused;
}

// Notes the size of the text the grid mirrors, for record() to compare with the file. With -1 the
// grid does not show the whole text, and the next record() loads the file again. Call this after
// each change that leaves grid and file equal.
void HistoryPage::note_synced_size() {
  synced_size_ = model_->shows_whole_text() ? model_->text().size() : -1;
}

// Writes the upload to the history, then brings the grid up to date. The result is false only when
// the recorder reported a failure; a refusal met while loading the file again is emitted as an
// error but still gives true.
bool HistoryPage::record(const FinishedUpload& upload) {
  const QString path = history_path();
  HistoryAppend added;
  const QString failure = HistoryRecorder(settings_).record(upload, &added);
  if (!failure.isEmpty()) {
    emit error(failure);
    return false;
  }
  // The grid then shows the file again. While it shows every line of it and
  // nobody else changed the file, only the new lines are added, as written:
  // a history of many thousand entries would otherwise stall the window
  // after each upload.
  if (synced_size_ >= 0) {
    // No value means that the grid cannot be extended and the file must be loaded. An empty array
    // is different: grid and file agree and there is nothing to add.
    std::optional<QByteArray> new_bytes;
    if (added.old_size >= 0) {
      // The size before the write must be the size the grid knows. With synced_size_ 5000 and
      // old_size 5000 the new bytes are appended; if another program had added 80 bytes first,
      // old_size is 5080 and the file is loaded again.
      if (added.old_size == synced_size_) new_bytes = added.bytes;
    } else {
      // Nothing written (the history is off): the grid stays if the file did.
      const QFileInfo now(path);
      // A missing file counts as -2, which cannot equal a synced size of 0 or more, so a removed
      // history leads to a load. QFileInfo gives such a file the size 0, which would look like an
      // unchanged empty one.
      if ((now.exists() ? now.size() : -2) == synced_size_) new_bytes = QByteArray();
    }
    // The model may turn the lines down; then the full load below takes over. After a success the
    // size is noted again, or the next upload would no longer match.
    if (new_bytes && model_->append_lines(*new_bytes)) {
      note_synced_size();
      return true;
    }
  }
  load_history();
  return true;
}

// Read from the selection's ranges: asking the selection model row by row
// takes seconds once all of 100,000 rows are selected.
QList<int> HistoryPage::selected_rows() const {
  QList<int> rows;
  for (const QItemSelectionRange& range : history_grid_->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) rows << row;
  }
  // Ranges come in the order of selecting and one row may lie in several of them. Selecting rows 5
  // to 6 and then 2 collects 5, 6, 2, and the callers get 2, 5, 6.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// The row a single-row command works on: the current row when it is
// selected, else the first selected one; -1 with none.
int HistoryPage::selected_row() const {
  // The current row need not be selected, as after a Ctrl+click that takes it out. With rows 2, 5
  // and 7 selected and 5 current the answer is 5; once 5 is deselected it is 2. Without a current
  // index row() is -1.
  const int current = history_grid_->currentIndex().row();
  if (current >= 0 && history_grid_->selectionModel()->isRowSelected(current, {})) return current;
  const QList<int> rows = selected_rows();
  return rows.isEmpty() ? -1 : rows.front();
}

void HistoryPage::show_count() {
  // Before the language is set the message table is still empty.
  const QString pattern = msg(Msg::HistoryShownCount);
  if (pattern.isEmpty()) return;
  const QLocale locale;
  // First the number of rows the search leaves, then the number of all entries, both with the
  // digit grouping of the user's locale.
  shown_label_->setText(
      pattern.arg(locale.toString(model_->rowCount()), locale.toString(model_->entry_count())));
  shown_label_->setAccessibleName(shown_label_->text());
}

// Turns grid rows into line numbers of the history text, which differ from the rows under a search
// or another order. The result keeps the order of the rows given, and rows past the end are
// dropped.
QList<int> HistoryPage::lines_of(const QList<int>& rows) const {
  QList<int> lines;
  lines.reserve(rows.size());
  for (int row : rows)
    if (row < model_->rowCount()) lines << model_->line_of(row);
  return lines;
}

void HistoryPage::read_all() {
  // A search or another order: the entries shown, as shown.
  if (model_->search().size() > 0 || model_->sort_column() != HistoryModel::col_number ||
      model_->sort_order() != Qt::AscendingOrder) {
    QList<int> rows(model_->rowCount());
    // Fills in 0, 1, 2 and so on, one number for each row shown, so lines_of() yields the lines in
    // the order of the view.
    std::iota(rows.begin(), rows.end(), 0);
    BlockResult result = read_selected_blocks(history_path(), lines_of(rows));
    set_box(std::move(result.lines));
    if (!result.ok()) emit error(result.error);
    return;
  }
  BlockResult result = read_all_blocks(history_path());
  // The box takes the lines before the error is looked at, so what could be read is shown even
  // when reading failed. read_selected() instead leaves the box alone on an error.
  set_box(std::move(result.lines));
  if (!result.ok()) emit error(result.error);
}

void HistoryPage::read_selected() {
  if (model_->rowCount() == 0) return;
  const BlockResult result = read_selected_blocks(history_path(), lines_of(selected_rows()));
  if (!result.ok()) {
    emit error(result.error);
    return;
  }
  set_box(result.lines);
  emit request_history_tab();
}

// Appends the block of the row to the box instead of replacing its content, so blocks of several
// clicks collect there. Clicks in other columns end here and merely select.
void HistoryPage::details_click(int column) {
  if (column != HistoryModel::col_details) return;
  const int row = selected_row();
  if (row < 0 || row >= model_->rowCount()) return;
  const BlockResult result = details_block(history_path(), model_->line_of(row));
  links_box_->append_lines(result.lines);
  links_box_->scroll_to_end();
  if (!result.ok()) emit error(result.error);
}

void HistoryPage::delete_selected() {
  DeleteResult result = delete_history_lines(history_path(), lines_of(selected_rows()));
  // Removed lines and an error are handled apart, since one result can carry both: the grid must
  // follow the file even if something failed afterwards.
  if (!result.removed.isEmpty()) {
    // The grid shows the file as written, where the view was.
    QScrollBar* scroll = history_grid_->verticalScrollBar();
    // Read before the model gets its new text, which can move the view. setValue() keeps within
    // the bar's range, so a position past the end of a shortened list does no harm.
    const int position = scroll->value();
    model_->set_text(std::move(result.text));
    scroll->setValue(position);
    note_synced_size();
    // One step for the whole deletion, however many lines it took, so a single undo brings them
    // all back.
    undo_stack_.push_back(std::move(result.undo));
    undo_action_->setEnabled(true);
  }
  if (!result.error.isEmpty()) emit error(result.error);
}

void HistoryPage::clear_history() {
  // Nothing happens without a selected row, although the command then empties the whole history
  // and not just that row.
  const int row = selected_row();
  if (row < 0 || row >= model_->rowCount()) return;
  // The rows go only when the file was emptied, so the grid keeps showing
  // what history.dat holds.
  HistoryUndo undo;
  if (clear_history_file(history_path(), &undo)) {
    model_->clear();
    undo_stack_.push_back(std::move(undo));
    undo_action_->setEnabled(true);
  }
  // Forgets the known size whether or not the file was emptied, so the next record() loads the
  // file instead of appending to the grid.
  synced_size_ = -1;
}

void HistoryPage::undo_deletion() {
  // The action is disabled while the stack is empty; the check also covers a direct call, as
  // back() needs an element.
  if (undo_stack_.empty()) return;
  const QString failure = undo_history_change(history_path(), undo_stack_.back());
  if (!failure.isEmpty()) {
    // A file replaced meanwhile is left alone; this step cannot be undone.
    emit error(failure);
  } else {
    QScrollBar* scroll = history_grid_->verticalScrollBar();
    const int position = scroll->value();
    // The file has been written back by now, so the grid is rebuilt from it, at the scroll
    // position it had.
    load_history();
    scroll->setValue(position);
  }
  // The step goes after a failure too. Otherwise it would stay on top and block the older steps
  // below it.
  undo_stack_.pop_back();
  undo_action_->setEnabled(!undo_stack_.empty());
}

// Takes one field out of the selected row's line, from the model's text and not from the file.
// Callers use field 1 for the download link and 2 for the delete link. A line with too few fields
// gives an empty string, as does having no row.
QString HistoryPage::selected_link(int field) const {
  const int row = selected_row();
  if (row < 0 || row >= model_->rowCount()) return {};
  return split_history_line(model_->text().line_text(model_->line_of(row))).value(field);
}

void HistoryPage::copy_download_link() {
  const QString link = selected_link(1);
  // Without a link the clipboard keeps what it had, and no message claims a copy.
  if (link.isEmpty()) return;
  to_clipboard(link);
  emit status_message(msg(Msg::DownloadLinkCopied));
}

void HistoryPage::copy_delete_link() {
  const QString link = selected_link(2);
  if (link.isEmpty()) return;
  to_clipboard(link);
  emit status_message(msg(Msg::DeleteLinkCopied));
}

void HistoryPage::open_download_page() {
  // Only a web address goes to the browser, never a file or a program.
  const QString link = selected_link(1);
  if (is_web_link(link)) Shell::get().open_url(link);
}

// The entries need rows to work on, but undo follows its own stack: right after clear_history()
// the grid is empty, and that is when undo is wanted.
void HistoryPage::update_menu_enabled() {
  const bool any = model_->rowCount() > 0;
  for (QAction* action : history_menu_->actions())
    if (action != undo_action_) action->setEnabled(any);
}

bool HistoryPage::eventFilter(QObject* watched, QEvent* event) {
  // Escape is taken only while there is text to clear. In an empty field it passes on, so it keeps
  // its usual effect in the window.
  if (watched == search_edit_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !search_edit_->text().isEmpty()) {
    search_edit_->clear();
    return true;
  }
  if (watched == history_grid_->viewport() && event->type() == QEvent::MouseMove) {
    // The event is not consumed; the view still gets the move after the menu has been brought up
    // to date.
    update_menu_enabled();
  } else if (watched == history_grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The keyboard's click on the row's "Details" cell.
      details_click(HistoryModel::col_details);
      return true;
    }
    if (key->key() == Qt::Key_Delete) {
      // Follows the menu entry's enabled state, so the key does no more than the menu would. The
      // key is consumed either way.
      if (findChild<QAction*>("delete_entries_action")->isEnabled()) delete_selected();
      return true;
    }
    if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
      // Ctrl+A selects all only with Ctrl alone.
      if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
        history_grid_->selectAll();
      // Ctrl+Shift+A and the like are consumed without effect, because the view's own key handling
      // would select all for them. The keypad flag is masked out above and does not count as a
      // further modifier.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- links box ----

// The box's lines as they stand (toPlainText() of a text edit would turn a
// no-break space into a blank and end the line at a U+2028 inside a link).
const QStringList& HistoryPage::box() const { return links_box_->lines(); }

void HistoryPage::set_box(QStringList lines) { links_box_->set_lines(std::move(lines)); }

void HistoryPage::show_links_list() {
  // With no run, or one without links yet, both the box and the visible tab stay as they are.
  if (!run_ || run_->links().isEmpty()) return;
  set_box(run_->links().toList());
  emit request_history_tab();
}

// Same content as show_links_list(), but without asking for the history tab, so the user is not
// moved away from the current page.
void HistoryPage::keep_run_links_in_box() {
  if (run_ && !run_->links().isEmpty()) set_box(run_->links().toList());
}

void HistoryPage::export_kind(LinkKind kind, Form form, Target target) {
  // Markdown names each link after its block's file, so it reads the lines.
  QStringList lines =
      form == Form::markdown ? markdown_links(box(), kind) : link_values(box(), kind);
  // At most one of these two steps applies. Plain links pass through unchanged, and Markdown was
  // already formed from the box's lines.
  if (form == Form::html) lines = html_links(lines);
  if (form == Form::bbcode) lines = bbcode_links(lines);
  // The file branch casts the form's number to a Naming, which relies on html, bbcode and markdown
  // having equal values in both enums. Reordering one of them would save with the wrong filter and
  // extension.
  if (target == Target::clipboard)
    to_clipboard(export_text(lines));
  else
    save_text(export_text(lines), form == Form::plain ? Naming::txt : Naming(int(form)));
}

// Joins with line ends between the lines only: "a" and "b" give "a", CR LF, "b", with nothing
// after the last one.
void HistoryPage::copy_all() { to_clipboard(box().join(QStringLiteral("\r\n"))); }

void HistoryPage::save_all() { save_text(export_text(box()), Naming::txt); }

void HistoryPage::copy_both() { to_clipboard(export_text(both_kinds_copy(box()))); }

void HistoryPage::save_both() {
  save_text(export_text(both_kinds_save(box())), Naming::any_extension);
}

void HistoryPage::clear_box() {
  links_box_->clear();
  // The run's own links go too when the history is on and no posting is under way. Otherwise they
  // stay in the run, and show_links_list() can fill the box with them again.
  if (run_ && settings_.general.history && !run_->posting()) run_->clear_links();
}

void HistoryPage::to_clipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void HistoryPage::save_text(const QString& text, Naming naming) {
  // The dialog proposes the form's type; a name without an extension gets it.
  QString filter = QStringLiteral("Textfile (*.txt)");
  // Stays empty for the plain and the any-extension case, which form the file name with helpers of
  // their own below.
  QString extension;
  switch (naming) {
    case Naming::html:
      filter = msg(Msg::SaveFilterHtml);
      extension = QStringLiteral(".html");
      break;
    case Naming::bbcode:
      filter = msg(Msg::SaveFilterBbcode);
      extension = QStringLiteral(".bbcode.txt");
      break;
    case Naming::markdown:
      filter = msg(Msg::SaveFilterMarkdown);
      extension = QStringLiteral(".md");
      break;
    case Naming::txt:
    case Naming::any_extension:
      break;
  }
  // The dialog neither adds an extension nor asks about overwriting, so the final name is worked
  // out after it and can differ from the one chosen.
  const QString chosen = Dialogs::get().save_file(QString(), filter);
  if (chosen.isEmpty()) return;
  QString name;
  if (naming == Naming::txt)
    name = txt_save_name(chosen);
  else if (naming == Naming::any_extension)
    name = any_extension_save_name(chosen);
  else
    name = typed_save_name(chosen, extension);
  // An empty result means that the file was written, and only then is box_saved() emitted.
  const QString failure = write_export_file(name, text);
  if (!failure.isEmpty())
    emit error(failure);
  else
    emit box_saved();
}
