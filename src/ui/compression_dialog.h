// The compression dialog: the files the intake found too big, how each is to
// be packed (compress only or into volumes, level, volume size, archive name,
// password), once as the defaults or per file, and OK to pack them.
//
// Two modes, told apart by the caption: the default mode shows and edits the
// defaults (caption " Default compression settings"); any other caption is
// the per-file mode, which shows and edits the cells of the chosen row.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableView;
class PackQueue;
class PackRun;
struct Settings;

class CompressionDialog : public QDialog {
  Q_OBJECT
 public:
  struct Hooks {
    // The archiver search (may set the archiver setting; clears the "Auto-Archive"
    // box when there is none).
    std::function<void()> find_archiver;
    // Puts the archiver setting into the settings page's archiver field.
    std::function<void(const QString& path)> show_archiver_path;
    // Hands the archive or the volumes a row produced to the intake, as one set.
    std::function<void(const QStringList& files)> intake;
    // Shows the main window's "Upload" page.
    std::function<void()> show_upload_page;
    // Puts a text into the main window's status panel.
    std::function<void(const QString& text)> show_status;
    // A file of the list is not queued (its pack failed), or is after all,
    // or was dropped by the user (`not_queued` false).
    std::function<void(const QString& file_name, bool not_queued)> not_queued;
  };

  // `settings`: the settings in force, loaded by the window; owned by the
  // caller and outliving the dialog. The dialog writes their "compressor"
  // section and may mend the size at which files are packed.
  explicit CompressionDialog(Settings& settings, QWidget* parent = nullptr);
  ~CompressionDialog() override;

  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // The loaded settings into the dialog: looks for the archiver, shows it on
  // the settings page, and puts the stored compression defaults into the
  // fields (what was changed and not saved with OK is dropped). Runs at the
  // program's start after the window's apply, and again each time the dialog
  // is shown; it reads no file.
  void apply_settings();

  // The intake's hand-over of a file too big to upload as it is: a new row,
  // the default mode, and the dialog shown (not modal).
  void hand_over(const QString& path, const QString& file_name, qint64 size_bytes);

  // The largest file the service takes (a parameter so that tests can use
  // small files).
  void set_max_upload_bytes(qint64 bytes);

  PackQueue* rows() const { return rows_; }
  PackRun* run() const { return run_; }
  bool default_mode() const;
  // The defaults the default mode holds now (what OK stores and packs with).
  int default_level() const { return default_level_; }
  int default_split() const { return default_split_; }
  QString default_password() const { return default_password_; }
  // Whether the intake has handed over a file yet (never cleared), and
  // whether the split field's handler is amid a correction of its own.
  bool handed_over() const { return handed_over_; }
  bool split_edit_busy() const { return split_edit_busy_; }

  // Handlers, public so that tests drive them as the user does.
  void back_to_defaults();    // a click on the background or a label
  void row_clicked(int row);  // a click on any cell of a row
  void ok_clicked();
  void cancel_clicked();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Settings& settings_;
  void show_steps();
  void apply_captions();
  int selected_row() const;
  void set_titles(const QString& title);
  void show_status_text();
  void level_changed(int position);
  void split_size_changed();
  void archive_name_changed();
  void password_changed();
  void run_finished();
  void set_run_controls_enabled(bool enabled);
  void disable_for_run();

  // The defaults shown and edited in the default mode; OK stores them.
  void save_defaults();

  Hooks hooks_;
  PackQueue* rows_ = nullptr;
  PackRun* run_ = nullptr;
  int default_level_ = 1;     // 0 (store) .. 5
  int default_split_ = 100;   // volume size in MB, 1..100
  QString default_password_;  // plain
  // The fields' handlers store nothing before the intake's first hand-over.
  bool handed_over_ = false;
  // The split handler is correcting its own field: the change that fires is
  // its own and is not stored.
  bool split_edit_busy_ = false;
  // The status line's whole text; the label shows it shortened in the middle
  // when it is wider than the dialog (a long file name must not widen it).
  QString status_text_;

 public:
  QRadioButton* compress_only_radio = nullptr;       // "Compress file(s) only"
  QRadioButton* compress_and_split_radio = nullptr;  // "Compress and split file(s)"
  QLabel* compression_label = nullptr;
  QSlider* level_slider = nullptr;  // 0 (store) .. 5 (strong)
  QLabel* store_label = nullptr;
  QLabel* strong_label = nullptr;
  QLabel* split_size_label = nullptr;
  QLineEdit* split_size_edit = nullptr;  // volume size in MB
  QLabel* mb_label = nullptr;
  QLabel* archive_name_label = nullptr;
  QLineEdit* archive_name_edit = nullptr;
  QLabel* archive_type_label = nullptr;  // ".rar", ".7z" or ".zip"
  QLabel* archive_password_label = nullptr;
  QLineEdit* archive_password_edit = nullptr;
  QTableView* pack_list = nullptr;
  QProgressBar* progress_bar = nullptr;
  QLabel* status_label = nullptr;  // repeats the caption
  QPushButton* ok_button = nullptr;
  QPushButton* cancel_button = nullptr;
};
