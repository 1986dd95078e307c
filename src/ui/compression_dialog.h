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

  // `settings`: the settings in force, loaded by the creation step (which
  // also mends the size at which files are packed); owned by the caller and
  // outliving the dialog.
  explicit CompressionDialog(Settings& settings, QWidget* parent = nullptr);
  ~CompressionDialog() override;

  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // What the creation step's load ends with: the window applies the
  // settings it read (without one, loading only fills the settings).
  void set_apply_settings(std::function<void()> apply) { apply_settings_ = std::move(apply); }

  // Loads and applies the settings, looks for the archiver and reads the
  // [compressor] defaults into the fields. Runs at program start and again
  // each time the dialog is shown.
  void creation_step();

  // The intake's hand-over of a file too big to upload as it is: a new row,
  // the default mode, and the dialog shown (not modal).
  void hand_over(const QString& path, const QString& file_name, qint64 size_bytes);

  // The largest file the service takes (a parameter so that tests can use
  // small files).
  void set_max_upload_bytes(qint64 bytes);

  PackQueue* rows() const { return rows_; }
  PackRun* run() const { return run_; }
  bool default_mode() const;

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

  Hooks hooks_;
  std::function<void()> apply_settings_;
  PackQueue* rows_ = nullptr;
  PackRun* run_ = nullptr;
  bool in_creation_ = false;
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
