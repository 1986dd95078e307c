// The upload run: takes the queue's rows one after another, starts one
// worker (UploadWorker) per file, applies what the workers hand back, shows progress,
// and handles abort, failure and the reconnect timer. Main thread only.
//
// With several uploads at once ([upload] simultaneous), the row in work is
// joined by up to N - 1 lanes, each uploading a row of its own beside it: a
// lane takes the next waiting row, applies its file's end as the row in work
// does, and tries a failed file again on its own timer while the others go
// on. The row in work keeps every duty of the run (the walk down the queue,
// the service's wait, the account wait); with N = 1 there are no lanes.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "engine/account_state.h"
#include "engine/link_lines.h"
#include "engine/progress_math.h"
#include "engine/upload_worker.h"

class QTimer;
class QueueSaver;
class RunView;
class UploadQueue;

class RunControl : public QObject, private WorkerReports {
  Q_OBJECT
 public:
  // `settings`: the settings in force, owned by the caller (the window, the
  // command-line uploader) and outliving the run control; read at each step,
  // so a change applies from the next one.
  RunControl(UploadQueue* queue, RunView* view, const Settings& settings,
             int reconnect_interval_ms = 30000, QObject* parent = nullptr);
  ~RunControl() override;

  // Starts a run with the next row (nothing when the queue is empty or a run
  // is already in progress).
  void start_upload_run();
  // Takes the next row or ends the run.
  void next_upload();
  // The row the next start (or next_upload) takes, or -1 when none waits:
  // after an abort the aborted row again, else the next waiting row in the
  // queue mode in force.
  int next_row() const;
  // Writes ~queue.tmp now (or deletes it when there is nothing to keep).
  // Edits of the queue save it by themselves (see QueueSaver).
  void save_queue();
  void abort_upload();
  // Pause: no new file starts; the file in flight finishes, or with `now`
  // is cut and sent again from its start after resume_upload(). A run that
  // waits for a retry or an account answer stops waiting. Every unfinished
  // row stays in the queue (and the saved queue).
  void pause_upload(bool now);
  void resume_upload();
  bool paused() const { return paused_; }
  // The reconnect timer's handler: starts the failed row again.
  void reconnect_tick();
  // The chosen account cannot be used: the run stops and says why; the
  // queue stays. With auto-upload on, the next check that accepts the
  // account starts the run again (account_check_ended).
  void account_state_error();

  // The account checks: what they found about the chosen account, and how
  // the run gets a check while the account's state is unknown (they outlive
  // the run control). Without them no check has answered, and an unknown
  // state counts as a check that found no answer.
  void set_account_source(AccountSource* checks) { checks_ = checks; }
  // An account check ended, with or without an answer: a run that waits for
  // the account goes on, or asks again one reconnect interval later (the
  // owner of the checks calls it).
  void account_check_ended();

  // A row whose file cannot be sent when its turn comes (gone, no regular
  // file, unreadable, emptied or grown past the limit) leaves the queue with
  // its reason and the run goes on with the next row; for one that failed
  // the size rules `hand_back` gets its path, so that the intake can say why
  // or offer to pack it (the window wires it in).
  void set_refused_row_hand_back(std::function<void(const QString&)> hand_back) {
    hand_back_ = std::move(hand_back);
  }

  // The reconnect timer (objectName "reconnect_timer").
  QTimer* reconnector() const { return reconnector_; }

  // Reads the saved queue for the start-up restore, before anything can
  // change the file (call it before hand-overs are taken). A wait the
  // service asked for that has not run out yet is read with it and holds
  // for the run's next try; from then on such a wait is kept on disk
  // beside the saved queue (service_wait_path) while saving is on.
  QStringList take_saved_queue();
  static QString service_wait_path();
  // The note on a ~queue.tmp that was found unusable and left as it is, in
  // the language in force; empty when there is none.
  QString saved_queue_note() const;
  // The start-up restore: hands the saved lines to `take` (the intake) in
  // batches of kRestoreBatchLines, in order; `take` returns how many of the
  // batch went through (fewer when a stop cut it short) and their rows are
  // in the queue by then. The lines not yet through stay in the file
  // whatever is edited meanwhile; at the end it holds the unfinished rows
  // of the queue. `stop` ends it early (the window was closed); the lines
  // not taken stay.
  // `whole_at_end`: the file is written whole at the end (the start-up's
  // restore); otherwise only the edits that wait are.
  void restore_saved_queue(const std::function<qsizetype(const QStringList&)>& take,
                           const std::function<bool()>& stop = {}, bool whole_at_end = true);
  static constexpr qsizetype kRestoreBatchLines = 1000;
  // Paths handed over join the saved lines not yet restored, on disk before
  // this returns; restore_saved_queue() then takes them through the intake,
  // and a kill before it is through leaves them to the next start. False
  // (nothing noted) when the queue is not saved.
  bool note_saved_lines(const QStringList& paths);
  // The start-up apply restores nothing (saving is off).
  void forget_saved_queue();
  // Writes the saved queue now if edits wait to be written: the end of a
  // hand-over, a drop or an "Add".
  void flush_saved_queue();
  QueueSaver* queue_saver() const { return saver_; }
  // The threads of the run's upload workers: how many still run, what they
  // cost; before the program ends it waits for them through this. It lives
  // on with a copy after the run control, while a worker's thread runs.
  const std::shared_ptr<WorkerThreads>& worker_threads() const { return worker_threads_; }

  // Limits of the workers' HTTP clients (tests shorten them).
  void set_http_limits(const HttpLimits& limits) { http_limits_ = limits; }
  const HttpLimits& http_limits() const { return http_limits_; }
  void set_http_timeouts(long connect_s, long low_speed_s);

  // The run's bookkeeping. Rows before `active_row` have been taken by the
  // run; the totals count bytes: every queued row is in `queue_total_bytes`
  // until it leaves the queue unsent or is deleted, a finished row is in
  // `run_done_bytes` as well, and the file in work adds `current_sent_bytes`.
  struct Book {
    int active_row = -1;  // the row in work, or the row taken last; -1: none
    bool uploading = false;
    bool posting = false;  // the row's body is on its way
    bool abort_requested = false;
    // The status panel says the run was aborted (or its rows deleted), and
    // the run has shown nothing else since: a run ending with nothing left
    // to send keeps that, and progress does not overwrite it.
    bool aborted = false;
    bool auto_start_pending = false;  // the run starts once the server is known
    qint64 queue_total_bytes = 0;
    qint64 run_done_bytes = 0;
    qint64 current_sent_bytes = 0;
    SpeedAverage speed_average;
    LinkLines links;  // the links box's blocks of this session
  };
  const Book& book() const { return book_; }
  // Tests set up a state of the run through it.
  Book& book() { return book_; }

  int active_row() const { return book_.active_row; }
  bool uploading() const { return book_.uploading; }
  bool posting() const { return book_.posting; }
  bool abort_requested() const { return book_.abort_requested; }
  bool auto_start_pending() const { return book_.auto_start_pending; }
  void set_auto_start_pending(bool pending) { book_.auto_start_pending = pending; }
  const LinkLines& links() const { return book_.links; }
  void clear_links() { book_.links.clear(); }
  double queue_total_kb() const { return double(book_.queue_total_bytes) / 1024; }
  double run_done_kb() const { return double(book_.run_done_bytes) / 1024; }
  double current_sent_kb() const { return double(book_.current_sent_bytes) / 1024; }
  // What the files in flight sent so far: the row in work's and the lanes'.
  double in_flight_sent_kb() const;

  // Editing the queue. Each keeps the row in work on its file and the totals
  // right. remove_rows takes the rows the user deleted (any order); the row
  // in work among them stops the run.
  void remove_rows(QList<int> rows);
  // Every row is gone after "Delete All": the run is over and starts afresh.
  void all_rows_deleted();
  // Whether a row may move from `from` to `to`: neither is the row in work
  // and the move does not cross it. move_row moves it if so.
  bool may_move_row(int from, int to) const;
  bool move_row(int from, int to);
  // A row the run could not send is given up (the command-line uploader):
  // it leaves the queue and the total, and the next start takes the topmost
  // row still waiting.
  void drop_row(int row);
  // An empty queue: the next start begins at its top.
  void restart_from_top_if_empty();
  // The window closes: whatever is in flight is dropped.
  void stop_for_close();
  // How long a second of a service's Retry-After lasts, and the clock its
  // dates are read by (tests shorten the one and set the other).
  void set_retry_after_clock(int second_ms, std::function<QDateTime()> now) {
    retry_second_ms_ = second_ms;
    retry_clock_ = std::move(now);
  }

  // The upload server and carrier the service named last (a server
  // information reply, or the service answering an upload); the run starts
  // on its own only once a server is known.
  const QString& upload_server() const { return upload_server_; }
  void set_upload_server(const QString& server) { upload_server_ = server; }
  const QString& carrier() const { return carrier_; }

  // The text file each download link is added to ("-links:"); empty: none.
  void set_links_file(const QString& path) { links_file_ = path; }
  const QString& links_file() const { return links_file_; }

  // What the end of a run does: the window is closed ("Quit after
  // Uploading"), and the computer shut down as well.
  void set_quit_after_upload(bool quit) { quit_after_upload_ = quit; }
  bool quit_after_upload() const { return quit_after_upload_; }
  void set_shutdown_after_upload(bool shutdown) { shutdown_after_upload_ = shutdown; }
  bool shutdown_after_upload() const { return shutdown_after_upload_; }

  // Files the user handed over that a pack run could not pack, so nothing of
  // them is queued; the end of the next upload run names them instead of
  // saying that all files were uploaded. `not_queued` false: the file was
  // queued after all, or dropped by the user.
  void set_not_queued(const QString& file_name, bool not_queued);
  const QStringList& not_queued_files() const { return not_queued_files_; }

  // The next file's server query, asked while the file in work goes out.
  const ServerLookAhead& server_look_ahead() const { return *look_ahead_; }

  // Progress updates applied to the display since construction.
  quint64 progress_updates_applied() const { return progress_updates_applied_; }

  // The rows whose files are being uploaded now or wait for their next try:
  // the row in work and the lanes' rows.
  QList<int> rows_in_work() const;
  // The row's file is one of the lanes' (not the row in work).
  bool row_in_lane(int row) const;
  // Whether the row's body is on its way.
  bool row_posting(int row) const;
  // How long the lane's row waits before its next try (ms); -1 when the
  // row is no lane's or does not wait.
  int retry_wait_ms(int row) const;
  // The first row the run has not done with: rows before it are finished
  // (the saved queue keeps the rows from here on).
  int first_row_in_run() const;

 private:
  // What a worker reports through the mailbox, applied on the main thread.
  // Each checks first that the worker is still `upload_worker` and was not
  // told to stop.
  bool is_live(quint64 worker_id) const;
  void worker_begins(quint64 id) override;
  void worker_server(quint64 id, const QString& server, const QString& carrier) override;
  void worker_posting(quint64 id) override;
  // The next file's server query starts now, so that its answer is in when
  // this file's reply is.
  void worker_body_written(quint64 id) override;
  // A TLS problem shows its own text in the status panel instead of the retry notice.
  void worker_failed(quint64 id, const QString& error, TlsProblem tls, const QString& retry_after,
                     bool may_have_it) override;
  // The service may keep the file a stopped worker had sent whole. Said
  // whether or not the worker is live.
  void worker_cut_late(quint64 id, const QString& path) override;
  void worker_account_unusable(quint64 id) override;
  void worker_account_unknown(quint64 id) override;
  void worker_done(quint64 id, const QString& reply, qint64 sent_bytes) override;
  void worker_refused(quint64 id, qint64 size, long status) override;
  void show_progress(quint64 id, const std::shared_ptr<ProgressShare>& share) override;
  // When each speed sample came, for the speed average.
  QElapsedTimer progress_clock_;

  void start_row();
  // Whether the row's file can be sent now: one that is gone, no regular
  // file, unreadable or fails the size rules leaves the queue with its
  // reason (refuse_row) and the run goes on; either way false.
  bool row_file_passes(const QString& path);
  void refuse_row(const QString& reason, bool hand_back);
  // The first row after `after` that is not finished, or -1.
  int next_waiting_row(int after) const;
  // The row the run will take once the row in work is done, or -1.
  int row_after_active() const;
  // The row in work goes back to how a row waiting for its turn looks.
  void show_row_waiting();
  bool account_check_running() const;
  bool start_account_check();
  void account_check_failed();
  // Creates and starts a worker for `path`; false (with `error` set) when
  // it cannot be created.
  bool launch_worker(const QString& path, QString* error);
  void stop_run_with_error(const QString& error);
  void end_run();
  // The status panel's text from the run; show_aborted() says the run was
  // aborted (book_.aborted).
  void show_status(const QString& text);
  void show_aborted();
  void complete_upload(const QString& reply, qint64 sent_bytes);
  // The end of the upload of `row` (the file at `path`): links, history,
  // links file, the row finished (and, where finished rows leave, gone).
  void complete_steps(int row, const QString& path, const QString& reply, qint64 sent_bytes);
  void append_links_file(const QString& line);
  // The books for one row that leaves the queue by the user's hand
  // (remove_rows), before the rows go; rows above it stay where they are.
  void forget_removed_row(int row);
  // The row's bytes leave the totals (it leaves the queue, unsent or deleted).
  void forget_row_totals(int row);
  void rows_inserted(int first, int last);

  Book book_;

  // An upload beside the row in work. `row` -1: the lane is free. A lane
  // with a row but no live worker waits for its next try (`retry` runs) or
  // is parked by a pause until the run goes on.
  struct Lane {
    int row = -1;
    quint64 worker_id = 0;  // 0: no worker of it is live
    std::weak_ptr<UploadWorker> worker;
    QString path;
    bool posting = false;
    qint64 sent_bytes = 0;
    double speed = 0;  // the worker's last speed sample (KB/s)
    QTimer* retry = nullptr;
  };
  std::vector<std::unique_ptr<Lane>> lanes_;
  // The row in work found no waiting row while lanes were busy: the run
  // goes on with them, and the first lane that ends takes the walk again.
  bool main_idle_ = false;
  bool fill_pending_ = false;  // a fill for rows just added is on its way
  // The speed of the row in work's last sample, for the run's total.
  double main_speed_ = 0;
  int wanted_lanes() const;
  Lane* lane_of_worker(quint64 id);
  Lane* lane_at(int row) const;
  int busy_lanes() const;
  // Starts lanes on waiting rows (and lanes waiting to go on) while the run
  // may send more files.
  void fill_lanes();
  bool lanes_may_send() const;
  int next_lane_row() const;
  // Starts a worker for the lane's row; false when the row's file cannot be
  // sent (the row left the queue and the lane is free) or the run stopped.
  bool launch_lane(Lane& lane);
  void lane_tick(Lane& lane);
  // A lane became free (its row finished, refused or taken out): the next
  // row goes, or the run ends with the last one.
  void lane_freed();
  // The lane lets its row go (its worker, if any, is told to stop).
  void free_lane(Lane& lane);
  // An abort or a cut: every lane's worker is stopped, its row waits again,
  // and the next start begins with the first of them.
  void stop_lanes();
  // A row left the queue: the rows after it moved up one.
  void row_left(int row);
  qint64 lanes_sent_bytes() const;
  // Shows why the file at `path` failed and returns how long it waits for
  // its next try (a longer wait the service asked for holds the whole run).
  int report_failure(const QString& path, const QString& error, TlsProblem tls,
                     const QString& retry_after, bool may_have_it);
  void lane_failed(Lane& lane, const QString& error, TlsProblem tls, const QString& retry_after,
                   bool may_have_it);
  void lane_refused(Lane& lane, const QString& reason, bool hand_back);
  void lane_progress(Lane& lane, const std::shared_ptr<ProgressShare>& share);
  // The status bar from every upload in flight: the run's speed, remaining
  // time and percentage; `file_pct` is the reporting file's percentage.
  void show_run_panels(int file_pct);
  // The settings a new worker gets: the rate limit shared among the
  // uploads at once.
  SettingsSnapshot worker_settings() const;

  UploadQueue* queue_;
  RunView* view_;
  const Settings& settings_;
  QueueSaver* saver_;
  QTimer* reconnector_;
  std::shared_ptr<RunMailbox> mailbox_;
  std::weak_ptr<UploadWorker> upload_worker_;
  quint64 upload_worker_id_ = 0;
  QString upload_worker_path_;
  quint64 next_worker_id_ = 1;
  bool worker_stopped_ = false;
  // The row in work waits for an answer about the chosen account.
  bool waiting_for_account_ = false;
  // The run was stopped because the chosen account was refused.
  bool account_refused_ = false;
  AccountSource* checks_ = nullptr;
  const AccountState no_account_;
  const AccountState& account() const { return checks_ ? checks_->state() : no_account_; }
  // The state as a worker thread gets it.
  AccountState worker_account() const;
  std::function<void(const QString&)> hand_back_;
  HttpLimits http_limits_;
  // The clients of the run's uploads, kept from one file to the next with
  // their connections.
  std::shared_ptr<HttpClientPool> http_clients_ = std::make_shared<HttpClientPool>();
  // The run's server queries; the one asked ahead is dropped whenever the
  // row it was asked for may no longer be the next to start.
  std::shared_ptr<ServerLookAhead> look_ahead_ = std::make_shared<ServerLookAhead>();
  // The threads of the run's workers; each worker keeps it while it runs.
  std::shared_ptr<WorkerThreads> worker_threads_ = std::make_shared<WorkerThreads>();
  quint64 progress_updates_applied_ = 0;
  bool paused_ = false;
  // Paused and nothing in flight: resume_upload() takes the next row.
  bool halted_ = false;
  void halt_for_pause();
  // The reconnect cycle; a service that asks for more gets more, once.
  int reconnect_interval_ms_;
  // Until when the service asked not to be sent the next try (a 429 or
  // 503 reply's Retry-After): no row starts before then, whether the run
  // was paused and resumed, aborted and started, or the program restarted
  // meanwhile. Null: no such wait.
  QDateTime service_wait_until_;
  bool service_wait_kept_ = false;  // written to service_wait_path()
  qint64 service_wait_left_ms() const;
  void set_service_wait(qint64 ms);
  void end_service_wait();
  // Waits the rest of the service's wait, saying so, then retries the row.
  void wait_for_service(qint64 ms);
  void show_retry_wait(qint64 ms);
  int retry_second_ms_ = 1000;
  std::function<QDateTime()> retry_clock_;
  // Download links obtained since the last run ended (an abort and a new
  // start do not end it).
  QStringList run_download_links_;
  // Files of the same span that went up, and that did not: refused by the
  // service or taken out of the queue at their turn.
  int run_uploaded_ = 0;
  int run_refused_ = 0;
  QString upload_server_;
  QString carrier_ = QStringLiteral("cg");
  QString links_file_;
  bool quit_after_upload_ = false;
  bool shutdown_after_upload_ = false;
  QStringList not_queued_files_;
};
