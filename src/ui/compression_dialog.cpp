/*
 * Lets the user set how files too big for upload are packed, then starts the packing and follows
 * it to its end. The intake adds a row with hand_over(); the fields then edit either the shared
 * defaults or the cells of the chosen row, and the window title decides which. OK stores the
 * defaults and starts PackRun on the same PackQueue the list shows; the run's signals drive the
 * progress bar and end in run_finished(). Field changes made by code pass through the same
 * handlers as typing, so title and selection have to be right before a field is set.
 */
#include "ui/compression_dialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "archive/archiver.h"
#include "archive/pack_queue.h"
#include "archive/pack_run.h"
#include "settings/program_constants.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "text/language.h"
#include "text/number_format.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"

namespace {

// Stands only until the first set_titles(). default_mode() compares the title with the msg() text,
// not with this constant.
const char* const kDesignCaption = "Default compression settings";

// A stored or typed number the handlers can use; `ok` false for anything else.
int whole_number(const QString& text, bool* ok) { return text.trimmed().toInt(ok, 10); }

// replace() works in place, so a copy is changed and the caller's text stays whole. A text without
// "%s" comes back as it was.
QString with_name(const QString& text, const QString& name) {
  return QString(text).replace("%s", name);
}

}  // namespace

// The child widgets, the queue and the run belong to this dialog through Qt's parent link and are
// deleted with it. The field signals are connected last, so the starting values set here, such as
// the "100", reach no handler.
CompressionDialog::CompressionDialog(Settings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName("CompressionDialog");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(kDesignCaption);
  // The main window stays usable while files wait here or are being packed.
  setModal(false);
  resize(409, 305);

  const auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    // A click on a label goes back to the defaults, as one on the background.
    l->installEventFilter(this);
    return l;
  };

  compress_only_radio = new QRadioButton("Compress file only", this);
  compress_only_radio->setObjectName("compress_only_radio");
  compress_and_split_radio = new QRadioButton("Compress and split file", this);
  compress_and_split_radio->setObjectName("compress_and_split_radio");
  compression_label = label("compression_label", "Compression:");
  level_slider = new QSlider(Qt::Horizontal, this);
  level_slider->setObjectName("level_slider");
  level_slider->setRange(0, 5);
  level_slider->setPageStep(1);
  level_slider->setTickPosition(QSlider::TicksBelow);
  store_label = label("store_label", "(store)");
  strong_label = label("strong_label", "(strong)");
  split_size_label = label("split_size_label", "Split partsize:");
  split_size_edit = new QLineEdit("100", this);
  split_size_edit->setObjectName("split_size_edit");
  // Three characters are enough for 100, the largest size. A longer paste is cut to three, and
  // what is then still above 100 is brought down by split_size_changed().
  split_size_edit->setMaxLength(3);
  split_size_edit->setEnabled(false);
  split_size_edit->setFixedWidth(48);
  // For this field the shared filter looks at key presses, not at mouse clicks.
  split_size_edit->installEventFilter(this);
  mb_label = label("mb_label", "Mb");
  archive_name_label = label("archive_name_label", "Archive name:");
  archive_name_edit = new QLineEdit(this);
  archive_name_edit->setObjectName("archive_name_edit");
  // The defaults have no archive name. row_clicked() opens the field for a row and
  // back_to_defaults() closes it again.
  archive_name_edit->setEnabled(false);
  archive_type_label = label("archive_type_label", ".zip");
  QFont bold = archive_type_label->font();
  bold.setBold(true);
  archive_type_label->setFont(bold);
  archive_password_label = label("archive_password_label", "Password:");
  archive_password_edit = new QLineEdit(this);
  archive_password_edit->setObjectName("archive_password_edit");
  archive_password_edit->setEchoMode(QLineEdit::Password);

  // One model for three users: the list shows it, the run packs from it and the field handlers
  // write into it.
  rows_ = new PackQueue(this);
  rows_->setObjectName("pack_queue");
  pack_list = new QTableView(this);
  pack_list->setObjectName("pack_list");
  pack_list->setModel(rows_);
  pack_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // selected_row() takes the first selected row and would miss the others if more could be
  // selected.
  pack_list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are edited through the fields above the list, so the checks in their handlers cannot be
  // bypassed by typing into a cell.
  pack_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pack_list->verticalHeader()->hide();
  pack_list->horizontalHeader()->setStretchLastSection(true);
  // Hides each column from PACK_PATH to PACK_ARCHIVE_NAME, so the order of the column constants
  // matters: a column put between these two is hidden as well. Hidden cells still hold their data.
  for (int c = PACK_PATH; c <= PACK_ARCHIVE_NAME; ++c) pack_list->setColumnHidden(c, true);
  pack_list->setColumnWidth(PACK_FILENAME, 200);
  pack_list->setColumnWidth(PACK_STATUS, 90);

  progress_bar = new QProgressBar(this);
  progress_bar->setObjectName("progress_bar");
  progress_bar->setRange(0, 100);
  progress_bar->hide();
  status_label = label("status_label", "");
  status_label->setAlignment(Qt::AlignCenter);
  // Its text never decides the dialog's width.
  status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_label->setMinimumWidth(1);
  status_label->setStyleSheet("color: green;");
  ok_button = new QPushButton("OK", this);
  ok_button->setObjectName("ok_button");
  cancel_button = new QPushButton("Cancel", this);
  cancel_button->setObjectName("cancel_button");
  for (QPushButton* b : {ok_button, cancel_button}) {
    // Push buttons in a QDialog are auto-default, so Enter in a text field would click one of
    // them. Without this, finishing a password with Enter could start the packing.
    b->setAutoDefault(false);
    b->setMinimumWidth(80);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  auto* modes = new QHBoxLayout;
  modes->addWidget(compress_only_radio);
  modes->addWidget(compress_and_split_radio);
  modes->addStretch();
  layout->addLayout(modes);
  auto* grid = new QGridLayout;
  grid->addWidget(compression_label, 0, 0);
  auto* level = new QHBoxLayout;
  level->addWidget(store_label);
  level->addWidget(level_slider, 1);
  level->addWidget(strong_label);
  grid->addLayout(level, 0, 1, 1, 2);
  grid->addWidget(split_size_label, 1, 0);
  auto* split = new QHBoxLayout;
  split->addWidget(split_size_edit);
  split->addWidget(mb_label);
  split->addStretch();
  grid->addLayout(split, 1, 1, 1, 2);
  grid->addWidget(archive_name_label, 2, 0);
  grid->addWidget(archive_name_edit, 2, 1);
  grid->addWidget(archive_type_label, 2, 2);
  grid->addWidget(archive_password_label, 3, 0);
  grid->addWidget(archive_password_edit, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  layout->addWidget(pack_list, 1);
  layout->addWidget(progress_bar);
  layout->addWidget(status_label);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_button);
  buttons->addWidget(cancel_button);
  layout->addLayout(buttons);

  run_ = new PackRun(rows_, this);
  PackRun::Hooks run_hooks;
  // The run's hooks look into hooks_ when they are called, not now, because set_hooks() can only
  // come after the constructor. A hook that was not set is skipped.
  run_hooks.intake = [this](const QStringList& files) {
    if (hooks_.intake) guarded([&] { hooks_.intake(files); });
  };
  run_hooks.refuse = [](const QString& text) {
    Dialogs::get().message(text, msg(Msg::UploadAborted), Dialogs::Icon::Error);
  };
  run_hooks.report = [](const QString& text) { AppEventException(text); };
  run_hooks.not_queued = [this](const QString& file_name, bool not_queued) {
    if (hooks_.not_queued) hooks_.not_queued(file_name, not_queued);
  };
  run_->set_hooks(run_hooks);
  connect(run_, &PackRun::row_started, this, [this](int, const QString& file_name) {
    progress_bar->setRange(0, 0);  // busy until the archiver reports a percentage
    // Two kinds of placeholder meet here: with_name() fills in "%s", and the progress bar itself
    // replaces "%p" with the percentage.
    progress_bar->setFormat(with_name(msg(Msg::Compressing), file_name) + " %p%");
    progress_bar->show();
  });
  connect(run_, &PackRun::progress, this, [this](int, int percent) {
    // Leaves the busy display. The range is set on each report because the next row_started sets
    // it back to 0, 0.
    progress_bar->setRange(0, 100);
    progress_bar->setValue(percent);
  });
  connect(run_, &PackRun::finished, this, [this] { guarded([&] { run_finished(); }); });

  // clicked() comes from the user's click and not from setChecked(). Code that checks one of the
  // two buttons therefore has to switch the split field itself, as show_steps() does.
  connect(compress_and_split_radio, &QRadioButton::clicked, this, [this] {
    if (compress_and_split_radio->isChecked()) split_size_edit->setEnabled(true);
  });
  connect(compress_only_radio, &QRadioButton::clicked, this, [this] {
    if (!compress_and_split_radio->isChecked()) split_size_edit->setEnabled(false);
  });
  // valueChanged and textChanged also fire when code changes the value, and they fire before the
  // setter returns. The handlers depend on this for their corrections, but it also means that
  // setting a field can store something.
  connect(level_slider, &QSlider::valueChanged, this,
          [this](int position) { guarded([&] { level_changed(position); }); });
  connect(split_size_edit, &QLineEdit::textChanged, this,
          [this] { guarded([&] { split_size_changed(); }); });
  connect(archive_name_edit, &QLineEdit::textChanged, this,
          [this] { guarded([&] { archive_name_changed(); }); });
  connect(archive_password_edit, &QLineEdit::textChanged, this,
          [this] { guarded([&] { password_changed(); }); });
  connect(pack_list, &QTableView::clicked, this,
          [this](const QModelIndex& index) { guarded([&] { row_clicked(index.row()); }); });
  connect(ok_button, &QPushButton::clicked, this, [this] { guarded([&] { ok_clicked(); }); });
  connect(cancel_button, &QPushButton::clicked, this,
          [this] { guarded([&] { cancel_clicked(); }); });
}

CompressionDialog::~CompressionDialog() = default;

// The title is compared at each call, so a new title switches the mode at once and the very next
// field change is stored by the new mode.
bool CompressionDialog::default_mode() const {
  return windowTitle() == msg(Msg::DefaultCompressionTitle);
}

// Gives -1 without a selection; the handlers then store nothing for a row.
int CompressionDialog::selected_row() const {
  const QModelIndexList rows = pack_list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// The title keeps the whole text, which default_mode() needs for its comparison; only the status
// label gets a shortened one.
void CompressionDialog::set_titles(const QString& title) {
  setWindowTitle(title);
  status_text_ = title;
  show_status_text();
}

void CompressionDialog::show_status_text() {
  // Example: at a width of 409 the text may take 385 pixels. Below a width of 64 it still gets 40,
  // so the room never becomes zero or negative.
  const int room = qMax(40, width() - 24);
  const QString shown = status_label->fontMetrics().elidedText(status_text_, Qt::ElideMiddle, room);
  status_label->setText(shown);
  // The tooltip holds the whole text only when the label had to cut it.
  status_label->setToolTip(shown == status_text_ ? QString() : status_text_);
}

// The room for the status line follows the width, so the text is shortened anew from status_text_
// and not from what the label shows.
void CompressionDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  show_status_text();
}

void CompressionDialog::set_max_upload_bytes(qint64 bytes) { run_->set_max_upload_bytes(bytes); }

// ---- creation and showing ----

void CompressionDialog::apply_settings() {
  // The search may change the archiver setting, so it has to run before the path is shown and
  // before the test for an empty path below.
  if (hooks_.find_archiver) guarded([&] { hooks_.find_archiver(); });
  if (hooks_.show_archiver_path) hooks_.show_archiver_path(settings_.general.archiver);

  const Settings::Compressor& stored = settings_.compressor;
  if (!settings_.general.archiver.isEmpty()) {
    // A kind that is neither leaves the buttons as they are.
    if (stored.kind.readable()) {
      if (stored.kind == PackKind::CompressOnly) compress_only_radio->setChecked(true);
      if (stored.kind == PackKind::Split) compress_and_split_radio->setChecked(true);
    }
  } else {
    // Without an archiver the stored kind is not looked at, and the choice falls to a single
    // archive.
    compress_and_split_radio->setChecked(false);
    compress_only_radio->setChecked(true);
  }
  // A level that is not a whole number 0..5 falls back to the default.
  const int level = stored.usable_level();
  level_slider->setValue(level);
  // Assigned here as well, because the handler stores nothing before the first hand-over and is
  // not called at all when the slider already stands at this level.
  default_level_ = level;
  // Set before the field, since password_changed() compares the new text with it.
  default_password_ = stored.password;
  archive_password_edit->setText(default_password_);
  // A value outside 1..max_autozip_mb becomes the maximum, not the nearest bound: 0 turns into
  // max_autozip_mb and not into 1.
  if (settings_.general.autozip_at < 1 || settings_.general.autozip_at > max_autozip_mb)
    settings_.general.autozip_at = max_autozip_mb;
  default_split_ = stored.usable_split_mb();
  split_size_edit->setText(QString::number(default_split_));
}

// Takes the default_ members and not the fields, because in the per-file mode the fields show the
// values of a row. The kind is read from the buttons, as it has no value per row.
void CompressionDialog::save_defaults() {
  Settings::Compressor& stored = settings_.compressor;
  stored.kind = compress_only_radio->isChecked() ? PackKind::CompressOnly : PackKind::Split;
  stored.level = default_level_;
  stored.split_mb = default_split_;
  stored.password = default_password_;
  // Failures are not reported: the defaults stay in force for this run.
  save_compressor_settings(settings_);
}

void CompressionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window system's own shows (a restore) are no new show for the program.
  if (!event->spontaneous()) guarded([&] { show_steps(); });
}

// Later steps overrule earlier ones: first the stored settings, then the kind, then whether an
// archiver can split at all, and last a run still at work. Moving a step up would let an older
// state win.
void CompressionDialog::show_steps() {
  apply_settings();
  apply_captions();
  status_text_ = msg(Msg::DefaultCompressionTitle);
  show_status_text();
  if (settings_.compressor.kind == PackKind::Split) {
    split_size_edit->setEnabled(true);
    compress_and_split_radio->setChecked(true);
  } else {
    compress_only_radio->setChecked(true);
    split_size_edit->setEnabled(false);
  }
  const ArchiverKind kind = archiver_kind(settings_.general.archiver);
  // A path that is set but whose kind is None counts as no archiver. Splitting is then switched
  // off even if the stored kind asks for it.
  if (settings_.general.archiver.isEmpty() || kind == ArchiverKind::None) {
    compress_only_radio->setChecked(true);
    compress_and_split_radio->setEnabled(false);
    split_size_edit->setEnabled(false);
    archive_type_label->setText(archive_extension(ArchiverKind::None));
  } else {
    compress_and_split_radio->setEnabled(true);
    archive_type_label->setText(archive_extension(kind));
  }
  // A run that ended well and a cancelled one both leave these controls disabled when the dialog
  // hides. This is where they become usable again.
  set_run_controls_enabled(true);
  // A run still at work keeps what OK disabled until it has ended.
  if (run_->running()) disable_for_run();
}

// The two split controls are switched apart from the others, because turning them on again depends
// on the archiver and on the chosen mode. Cancel stays enabled so that the run can be stopped.
void CompressionDialog::disable_for_run() {
  set_run_controls_enabled(false);
  compress_and_split_radio->setEnabled(false);
  split_size_edit->setEnabled(false);
}

void CompressionDialog::set_run_controls_enabled(bool enabled) {
  // The casts give the list one element type; the four pointers have different classes.
  for (QWidget* w :
       {static_cast<QWidget*>(compress_only_radio), static_cast<QWidget*>(ok_button),
        static_cast<QWidget*>(archive_password_edit), static_cast<QWidget*>(level_slider)})
    w->setEnabled(enabled);
}

// Runs at each show, so the texts and the column widths match what msg() returns at that time.
void CompressionDialog::apply_captions() {
  compress_only_radio->setText(msg(Msg::CompressOnlyChoice));
  compress_and_split_radio->setText(msg(Msg::CompressAndSplitChoice));
  split_size_label->setText(msg(Msg::SplitPartSizeLabel));
  compression_label->setText(msg(Msg::CompressionLevelLabel));
  store_label->setText(msg(Msg::LevelStoreLabel));
  strong_label->setText(msg(Msg::LevelStrongLabel));
  archive_password_label->setText(msg(Msg::ArchivePasswordLabel));
  archive_name_label->setText(msg(Msg::ArchiveNameLabel));
  cancel_button->setText(msg(Msg::CancelButton));
  // The status column is as wide as the longest word a status holds (the
  // German ones are longer): a status may wrap, but no word of it is cut.
  const QFontMetrics metrics = pack_list->fontMetrics();
  // Room the view needs around the text: the style's frame margin plus one on both sides, and two
  // spare pixels. With a frame margin of 2 this is 2 * (2 + 1) + 2 = 8.
  const int margins =
      2 * (pack_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pack_list) + 1) +
      2;
  int width = 90;
  for (const QString& status : {msg(Msg::SplitDone), msg(Msg::SplitFailed),
                                msg(Msg::CompressionDone), msg(Msg::CompressionFailed)})
    for (const QString& word : status.split(' ', Qt::SkipEmptyParts))
      width = qMax(width, metrics.horizontalAdvance(word) + margins);
  pack_list->setColumnWidth(PACK_STATUS, width);
  // The name column gives up what the status column takes: the password
  // column keeps its room and the list needs no horizontal scroll bar.
  pack_list->setColumnWidth(PACK_FILENAME, qMax(120, 200 - (width - 90)));
}

// ---- the intake's hand-over ----

void CompressionDialog::hand_over(const QString& path, const QString& file_name,
                                  qint64 size_bytes) {
  handed_over_ = true;
  // The default mode comes before the clearing below; in the per-file mode archive_name_changed()
  // would store the empty name in the selected row.
  set_titles(msg(Msg::DefaultCompressionTitle));
  archive_name_edit->clear();
  // Example: in "film.mkv" the dot is at 4, the extension is 8 - 4 = 4 characters long, and "film"
  // remains. A name without a dot is kept whole.
  const int dot = file_name.lastIndexOf('.');
  QString base = file_name;
  if (dot >= 0) {
    // The extension removed once: its first occurrence, case ignored.
    const int at = base.indexOf(file_name.mid(dot), 0, Qt::CaseInsensitive);
    // The position is always found, as the extension was cut from this very name. With
    // "a.zip.b.zip" it is 1, and "a.b.zip" remains.
    base.remove(at, file_name.size() - dot);
  }
  // Level, volume size and password are left empty. An empty cell means that the row has no value
  // of its own, and row_clicked() then shows the default.
  PackQueue::Cells cells;
  cells[PACK_FILENAME] = file_name;
  cells[PACK_PATH] = path;
  cells[PACK_SIZE] = format_fixed(double(size_bytes), 18);
  cells[PACK_ARCHIVE_NAME] = base;
  rows_->append_row(cells);
  // Showing a hidden dialog runs show_steps() and loads the stored settings again. One already on
  // screen gets no new show event and is only raised.
  show();
  raise();
}

// ---- choosing a row, back to the defaults ----

void CompressionDialog::row_clicked(int row) {
  if (row < 0 || row >= rows_->row_count()) return;
  // The selection and then the title are set before any field, because the handlers write into
  // selected_row() under the mode the title gives. In another order this row's values would land
  // in the row chosen before or in the defaults.
  pack_list->selectRow(row);
  archive_name_edit->setEnabled(true);
  set_titles(with_name(msg(Msg::FileCompressionTitle), rows_->cell(row, PACK_FILENAME)));
  // Every assignment fires its field's handler, already in the per-file mode:
  // a row without a value of its own takes the default shown as its own.
  const QString level = rows_->cell(row, PACK_LEVEL);
  bool ok = true;
  // A stored level that is not a number leaves the slider where it is.
  const int position = level.isEmpty() ? default_level_ : whole_number(level, &ok);
  if (ok) level_slider->setValue(position);
  const QString split = rows_->cell(row, PACK_SPLIT);
  split_size_edit->setText(split.isEmpty() ? QString::number(default_split_) : split);
  archive_name_edit->setText(rows_->cell(row, PACK_ARCHIVE_NAME));
  const QString password = rows_->cell(row, PACK_PASSWORD);
  // Showing the default does not make it the row's own: password_changed() finds the two equal and
  // leaves the cell empty.
  archive_password_edit->setText(password.isEmpty() ? default_password_ : password);
}

// With the title set back first, the emptied name and the restored values cannot reach the row
// that was selected; the handlers at most store the defaults over themselves.
void CompressionDialog::back_to_defaults() {
  pack_list->clearSelection();
  set_titles(msg(Msg::DefaultCompressionTitle));
  archive_name_edit->clear();
  archive_name_edit->setEnabled(false);
  level_slider->setValue(default_level_);
  split_size_edit->setText(QString::number(default_split_));
  archive_password_edit->setText(default_password_);
}

void CompressionDialog::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) guarded([&] { back_to_defaults(); });
}

bool CompressionDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && qobject_cast<QLabel*>(watched)) {
    guarded([&] { back_to_defaults(); });
    // The press goes on to the label and may reach mousePressEvent() too. A second
    // back_to_defaults() only sets the same values again.
    return false;
  }
  if (watched == split_size_edit && event->type() == QEvent::KeyPress && default_mode()) {
    // In the default mode only digits and Backspace are typed; keys that
    // type nothing (arrows, Delete, shortcuts) are not keys of this filter.
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Example: "a" is printable and no digit, so it is swallowed, while "7" passes. Ctrl+V gives
    // no printable text and passes too; what it pastes is put right by split_size_changed().
    if (key->key() != Qt::Key_Backspace && !text.isEmpty() && text[0].isPrint() &&
        !(text[0] >= '0' && text[0] <= '9'))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- the fields' handlers ----

void CompressionDialog::level_changed(int position) {
  if (!handed_over_) return;
  if (default_mode()) {
    default_level_ = position;
  } else if (const int row = selected_row(); row >= 0) {
    rows_->set_cell(row, PACK_LEVEL, QString::number(position));
  }
}

// Corrects the field by setting its text again. That calls this handler a second time before
// setText() returns, and the inner call stores the corrected value.
void CompressionDialog::split_size_changed() {
  if (split_edit_busy_ || !handed_over_) {
    // Cleared at the first change it meets, so one correction swallows one change and the next
    // typed character counts again.
    split_edit_busy_ = false;
    return;
  }
  const QString v = split_size_edit->text();
  const int row = selected_row();
  if (v.isEmpty()) {
    if (default_mode()) {
      // The flag swallows the change this correction fires.
      split_edit_busy_ = true;
      // Example: deleting "50" from the end first stores 5; the next Backspace empties the field
      // and "5" comes back. Deleting "10" first stores 1, which is below 2, so "100" appears.
      if (default_split_ < 2 || default_split_ > 99) default_split_ = 100;
      split_size_edit->setText(QString::number(default_split_));
    } else {
      // Unlike in the default mode the field stays empty, so a new number can be typed into it.
      if (default_split_ < 2 || default_split_ >= 100) default_split_ = 100;
      // The row then uses the run's volume size.
      if (row >= 0) rows_->set_cell(row, PACK_SPLIT, QString());
    }
    return;
  }
  bool ok = false;
  const int n = whole_number(v, &ok);
  if (!ok) {
    // Pasted or (per file) typed text that is not a number keeps its digits.
    QString digits;
    for (const QChar c : v)
      if (c >= '0' && c <= '9') digits += c;
    // Example: "1a" becomes "1", which the nested call stores; "ab" becomes empty and takes the
    // branch above. At least one character goes each time, so the nesting ends.
    split_size_edit->setText(digits);
    return;
  }
  if (n < 1) {
    split_size_edit->setText("1");  // the nested change stores it
    return;
  }
  if (n > 100) split_size_edit->setText("100");
  // Read again, because n still holds the value from before the correction: for "250" the field
  // now says "100".
  const QString text = split_size_edit->text();
  if (default_mode()) {
    default_split_ = qBound(1, whole_number(text, &ok), 100);
  } else if (row >= 0) {
    rows_->set_cell(row, PACK_SPLIT, text);
  }
}

void CompressionDialog::archive_name_changed() {
  // Extensions typed into the name are removed (the archiver adds its own).
  QString text = archive_name_edit->text();
  QString before;
  // Repeated until nothing changes, because removing one extension can join the parts of another:
  // "x.r.zipar" becomes "x.rar" and only the next pass makes it "x". Extensions inside the name go
  // too.
  do {
    before = text;
    for (const char* ext : {".rar", ".zip", ".ace", ".tar"}) text.remove(ext, Qt::CaseInsensitive);
  } while (text != before);
  if (text != archive_name_edit->text()) {
    archive_name_edit->setText(text);  // the nested change stores it
    return;
  }
  // In the default mode the name belongs to no row, so clearing the field there leaves the cells
  // alone.
  if (!default_mode())
    if (const int row = selected_row(); row >= 0) rows_->set_cell(row, PACK_ARCHIVE_NAME, text);
}

// Example: with the default "a", typing "ab" for a row stores "ab" in its cell, and going back to
// "a" empties the cell again.
void CompressionDialog::password_changed() {
  const QString text = archive_password_edit->text();
  if (default_mode()) {
    default_password_ = text;
  } else if (const int row = selected_row(); row >= 0) {
    // A password equal to the default is not the row's own: the row follows
    // the default, also when it changes later.
    rows_->set_cell(row, PACK_PASSWORD, text == default_password_ ? QString() : text);
  }
}

// ---- OK and Cancel ----

void CompressionDialog::ok_clicked() {
  // The disabled button already stops a second click; this also stops a direct call while a run is
  // at work.
  if (run_->running()) return;
  // Stored before the start, so the choice is kept even if the run is cancelled.
  save_defaults();
  disable_for_run();
  PackDefaults defaults;
  defaults.level = default_level_;
  defaults.password = default_password_;
  // "Compress file only": rows without a volume size of their own get one archive.
  defaults.volume_mb = compress_only_radio->isChecked() ? 0 : default_split_;
  run_->start(settings_.general.archiver, defaults);
}

void CompressionDialog::run_finished() {
  progress_bar->hide();
  save_defaults();
  const QStringList failed = run_->failed_files();
  if (!failed.isEmpty()) {
    // The dialog stays with the failed rows' status in view; OK tries them
    // again, Cancel drops them.
    set_run_controls_enabled(true);
    const bool archiver = archiver_kind(settings_.general.archiver) != ArchiverKind::None;
    compress_and_split_radio->setEnabled(archiver);
    // disable_for_run() switched the field off whatever the mode was, so both conditions are
    // worked out again here.
    split_size_edit->setEnabled(archiver && compress_and_split_radio->isChecked());
    if (hooks_.show_status) hooks_.show_status(msg(Msg::NotPacked).arg(failed.join(", ")));
    return;
  }
  hide();
  if (hooks_.show_upload_page) hooks_.show_upload_page();
}

// Saves nothing: defaults changed since the last OK are replaced by the stored ones at the next
// show. The run is stopped first, since it works on the rows that are cleared below.
void CompressionDialog::cancel_clicked() {
  // A run at work ends here: its archiver is stopped and its output removed.
  run_->cancel();
  progress_bar->hide();
  // Dropped by the user's own choice: no run end needs to name them.
  for (int r = 0; r < rows_->row_count(); ++r)
    if (hooks_.not_queued) hooks_.not_queued(rows_->cell(r, PACK_FILENAME), false);
  // Cleared only after the loop, which still reads the file names from the rows.
  rows_->clear();
  hide();
}
