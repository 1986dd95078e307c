#include "engine/run_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/progress_math.h"
#include "engine/queue_saver.h"
#include "engine/run_view.h"
#include "engine/service_calls.h"
#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "files/regular_file.h"
#include "files/safe_file.h"
#include "files/text_file.h"
#include "platform/file_lock.h"
#include "settings/settings.h"
#include "text/language.h"
#include "text/number_format.h"

namespace {

const QString kEtaZero = QStringLiteral("00:00:00");

// What becomes of a finished row: it stays in the queue and the run walks
// down from the row taken last, or ("file on top") it leaves the queue and
// the run takes the topmost row still waiting.
enum class QueueMode { RowsStay, RowsLeave };

QueueMode queue_mode(const Settings& settings) {
  return settings.upload.file_on_top ? QueueMode::RowsLeave : QueueMode::RowsStay;
}

// Whether the row's file can still be read: opened read-only and closed
// again; `size` is its size then, `reason` otherwise says why not.
bool file_readable(const QString& path, QString* reason, qint64* size) {
  QFile probe(path);
  QString why;
  // Only a regular file: a pipe put in the file's place would hold the main
  // thread in a plain open until something writes to it.
  const FileUse use = open_regular_file(probe, QIODevice::ReadOnly, &why);
  if (use != FileUse::Usable) {
    *reason = use == FileUse::Missing ? msg(Msg::FileGone) : file_use_reason(use, 0, why);
    return false;
  }
  *size = probe.size();
  return true;
}

}  // namespace

RunControl::RunControl(UploadQueue* queue, RunView* view, const Settings& settings,
                       int reconnect_interval_ms, QObject* parent)
    : QObject(parent),
      queue_(queue),
      view_(view),
      settings_(settings),
      saver_(new QueueSaver(
          queue, settings, [this] { return first_row_in_run(); }, this)),
      reconnector_(new QTimer(this)),
      mailbox_(std::make_shared<RunMailbox>()),
      reconnect_interval_ms_(reconnect_interval_ms) {
  progress_clock_.start();
  reconnector_->setObjectName("reconnect_timer");
  // A wait the service asked for must not end early (a coarse timer may
  // fire a twentieth of its interval before time).
  reconnector_->setTimerType(Qt::PreciseTimer);
  reconnector_->setInterval(reconnect_interval_ms);
  connect(reconnector_, &QTimer::timeout, this, &RunControl::reconnect_tick);
  // Every row that comes into the queue counts in its total, whoever adds it.
  connect(queue_, &UploadQueue::rows_inserted, this, &RunControl::rows_inserted);
  // The run goes on; the old file (if any) stays as it was.
  connect(saver_, &QueueSaver::failed, this, [this](const QString& why) {
    view_->show_error(QString(msg(Msg::QueueNotSaved)).arg(why));
  });
  mailbox_->receiver = this;
  mailbox_->target = this;
}

RunControl::~RunControl() {
  {
    std::lock_guard<std::mutex> g(mailbox_->lock);
    mailbox_->receiver = nullptr;
    mailbox_->target = nullptr;
  }
  if (auto w = upload_worker_.lock()) w->request_stop();
  for (auto& lane : lanes_)
    if (auto w = lane->worker.lock()) w->request_stop();
}

void RunControl::set_http_timeouts(long connect_s, long low_speed_s) {
  http_limits_.connect_timeout_s = connect_s;
  http_limits_.low_speed_time_s = low_speed_s;
}

// ---------------------------------------------------------------- run order

void RunControl::start_upload_run() {
  if (queue_->row_count() == 0) return;
  // A second start while a run is in progress would put a second worker
  // beside the one in flight.
  if (book_.uploading) return;
  book_.uploading = true;
  account_refused_ = false;
  view_->process_messages();
  next_upload();
}

// Finished rows are never taken again, whichever queue mode was in force
// when they finished: where rows stay the run walks down from the row taken
// last; where they leave it takes the topmost row still waiting (the
// finished row has left the queue, so no row taken last is left to walk
// from).
void RunControl::next_upload() {
  book_.run_done_bytes += book_.current_sent_bytes;
  if (!book_.uploading) return;
  if (paused_) return halt_for_pause();
  main_speed_ = 0;
  const int next = next_row();
  if (next < 0) {
    // The lanes still at work end the run with the last of them.
    if (busy_lanes() > 0) {
      book_.current_sent_bytes = 0;
      main_idle_ = true;
      return;
    }
    return end_run();
  }
  main_idle_ = false;
  book_.active_row = next;
  start_row();
}

int RunControl::next_row() const {
  const int active = book_.active_row;
  // A start after an abort sends the aborted row again; otherwise (or when
  // that row is gone or finished) the next waiting row is taken.
  if (book_.abort_requested && active >= 0 && active < queue_->row_count() &&
      queue_->progress(active) != 100)
    return active;
  const bool from_top =
      queue_mode(settings_) == QueueMode::RowsLeave || active >= queue_->row_count();
  return next_waiting_row(from_top ? -1 : active);
}

int RunControl::row_after_active() const {
  const int active = book_.active_row;
  if (queue_mode(settings_) == QueueMode::RowsStay) return next_waiting_row(active);
  // The row in work leaves the queue when it is done: the topmost other one.
  for (int r = 0; r < queue_->row_count(); ++r)
    if (r != active && queue_->progress(r) != 100 && !lane_at(r)) return r;
  return -1;
}

int RunControl::next_waiting_row(int after) const {
  for (int r = qMax(after + 1, 0); r < queue_->row_count(); ++r)
    if (queue_->progress(r) != 100 && !lane_at(r)) return r;
  return -1;
}

void RunControl::start_row() {
  show_status(msg(Msg::Measuring));
  view_->show_upload_button(false);
  view_->process_messages();
  // An abort (or a deletion) handled while the events ran ends it here.
  if (!book_.uploading) return;
  book_.abort_requested = false;
  // The saved queue follows every edit by itself; what it still gathers goes now.
  if (settings_.general.save_queue) saver_->flush();

  // A wait the service asked for holds whatever stopped the run meanwhile.
  if (const qint64 left = service_wait_left_ms(); left > 0) return wait_for_service(left);

  const QString path = queue_->path(book_.active_row);
  if (!row_file_passes(path)) return;
  if (queue_->row_count() < 1) return;
  QString error;
  if (!launch_worker(path, &error)) return stop_run_with_error(error);
  fill_lanes();
}

// ---------------------------------------------------------------- the service's wait

QString RunControl::service_wait_path() { return app_dir + QStringLiteral("~queue.tmp.wait"); }

qint64 RunControl::service_wait_left_ms() const {
  if (service_wait_until_.isNull()) return 0;
  return qMax<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(service_wait_until_));
}

void RunControl::set_service_wait(qint64 ms) {
  service_wait_until_ = QDateTime::currentDateTimeUtc().addMSecs(ms);
  if (!service_wait_kept_ || !settings_.general.save_queue) return;
  // The time as UTC text, one line; a failed write leaves only the wait
  // of this session.
  write_file_atomically(service_wait_path(),
                        service_wait_until_.toString(Qt::ISODateWithMs).toLatin1() + "\n");
}

void RunControl::end_service_wait() {
  if (service_wait_until_.isNull()) return;
  service_wait_until_ = {};
  if (service_wait_kept_) QFile::remove(service_wait_path());
}

void RunControl::show_retry_wait(qint64 ms) {
  const qint64 seconds = (ms + retry_second_ms_ - 1) / retry_second_ms_;
  const qint64 minutes = (seconds + 59) / 60;
  const QString text = minutes == 1 ? msg(Msg::RetryInOneMinute) : msg(Msg::RetryIn).arg(minutes);
  show_status(text);
  view_->set_tray_tip(text.left(63));
}

void RunControl::wait_for_service(qint64 ms) {
  view_->set_panel(Panel::Speed, QString());
  view_->set_panel(Panel::Progress, QString());
  show_retry_wait(ms);
  // The tick retries the row, as after the failure that asked for the wait.
  reconnector_->start(static_cast<int>(qMin<qint64>(ms, 3600LL * 1000)));
}

bool RunControl::row_file_passes(const QString& path) {
  QString reason;
  qint64 size = 0;
  // Gone, no regular file or unreadable: nothing of it can be sent, and
  // the intake has nothing to offer for it either.
  if (!file_readable(path, &reason, &size)) {
    refuse_row(reason, false);
    return false;
  }
  // The file may have changed since the intake measured it.
  const QString refusal = upload_size_refusal(size);
  if (refusal.isEmpty()) return true;
  refuse_row(refusal, true);
  return false;
}

// The row's file cannot be sent as it is: the row leaves the queue as a
// deleted one does, the reason goes to the error display, and the run goes
// on with the next row. The next row starts from the event loop, so a run
// of refused rows does not nest.
void RunControl::refuse_row(const QString& reason, bool hand_back) {
  const int row = book_.active_row;
  const QString path = queue_->path(row);
  reconnector_->stop();
  look_ahead_->drop();
  book_.posting = false;
  worker_stopped_ = true;
  waiting_for_account_ = false;
  book_.current_sent_bytes = 0;
  book_.queue_total_bytes = qMax<qint64>(0, book_.queue_total_bytes - queue_->size(row));
  queue_->remove_row(row);
  row_left(row);
  // The row after it slid into its place: the walk goes on from there.
  book_.active_row = row - 1;
  ++run_refused_;
  view_->set_panel(Panel::Speed, QString());
  view_->set_panel(Panel::Progress, QString());
  view_->show_error(QString(msg(Msg::RowRefused)).arg(path, reason));
  if (hand_back && hand_back_) hand_back_(path);
  QMetaObject::invokeMethod(
      this, [this] { next_upload(); }, Qt::QueuedConnection);
}

bool RunControl::launch_worker(const QString& path, QString* error) {
  // This try is the one the service's wait was for.
  if (service_wait_left_ms() == 0) end_service_wait();
  try {
    const SettingsSnapshot settings = worker_settings();
    auto w = UploadWorker::create(mailbox_, next_worker_id_++, path, settings, worker_account(),
                                  carrier_, http_limits_, http_clients_, worker_threads_);
    // The answer asked ahead is this file's only when it was asked for it.
    w->use_server_queries(look_ahead_,
                          look_ahead_->take(path, server_info_url(settings.settings.service.site)));
    upload_worker_ = w;
    upload_worker_id_ = w->id();
    upload_worker_path_ = path;
    worker_stopped_ = false;
    waiting_for_account_ = false;
    w->start();
    queue_->set_in_work(book_.active_row, true);
    return true;
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    return false;
  }
}

// The run cannot go on with this row: said once in the error display and in
// the status panel, and the run stops as an abort stops it, so the next start
// takes the same row again.
void RunControl::stop_run_with_error(const QString& error) {
  abort_upload();
  show_status(error);
  view_->show_error(error);
}

void RunControl::show_status(const QString& text) {
  book_.aborted = false;
  view_->set_panel(Panel::Status, text);
}

void RunControl::show_aborted() {
  view_->set_panel(Panel::Status, msg(Msg::AbortDone));
  book_.aborted = true;
}

void RunControl::end_run() {
  look_ahead_->drop();
  const QueueMode mode = queue_mode(settings_);
  view_->set_tray_tip("Vondrix Uploader");
  view_->set_panel(Panel::Progress, QString());
  book_.uploading = false;
  view_->show_upload_button(true);
  if (!book_.aborted) {
    // Said only when every file went up.
    QStringList end;
    if (run_refused_ > 0)
      end << msg(Msg::RunEndSomeRefused)
                 .arg(run_uploaded_)
                 .arg(run_uploaded_ + run_refused_)
                 .arg(run_refused_);
    if (!not_queued_files_.isEmpty())
      end << msg(Msg::UploadedNotAll).arg(not_queued_files_.join(", "));
    show_status(end.isEmpty() ? msg(Msg::AllUploaded) : end.join(' '));
  }
  not_queued_files_.clear();
  run_uploaded_ = 0;
  run_refused_ = 0;
  view_->run_links(std::exchange(run_download_links_, {}));
  if (settings_.upload.notify) view_->show_finish_notification();
  if (settings_.upload.sound &&
      (mode == QueueMode::RowsLeave || QFileInfo::exists(settings_.upload.sound_path)))
    view_->play_sound(settings_.upload.sound_path);
  book_.current_sent_bytes = 0;
  if (quit_after_upload_ || shutdown_after_upload_) view_->start_quit_after_upload();
  book_.auto_start_pending = false;
}

// ---------------------------------------------------------------- saved queue

void RunControl::save_queue() { saver_->save_now(); }

QStringList RunControl::take_saved_queue() {
  service_wait_kept_ = true;
  // A wait still running when the program ended. The service asks for an
  // hour at most: a time further off (a clock set back, a damaged file) is
  // not waited for.
  QFile file(service_wait_path());
  QString why;
  if (open_regular_file(file, QIODevice::ReadOnly, &why) == FileUse::Usable) {
    const QDateTime until =
        QDateTime::fromString(QString::fromLatin1(file.read(64)).trimmed(), Qt::ISODateWithMs);
    file.close();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (until.isValid() && until > now && until <= now.addSecs(3600))
      service_wait_until_ = until;
    else
      QFile::remove(service_wait_path());
  }
  return saver_->take_saved_lines();
}

void RunControl::restore_saved_queue(const std::function<qsizetype(const QStringList&)>& take,
                                     const std::function<bool()>& stop, bool whole_at_end) {
  const auto stopped = [&] { return stop && stop(); };
  // Normally read at the program's start already (take_saved_queue).
  if (!saver_->lines_taken()) saver_->take_saved_lines();
  // Until a line has been through the intake it stays in every write; one
  // that throws ends the restore, and it and the lines after it stay in the
  // file for the next start.
  while (saver_->lines_left() > 0 && !stopped()) {
    const QStringList batch = saver_->hand_out_lines(kRestoreBatchLines);
    const qsizetype taken = take(batch);
    saver_->lines_restored(taken);
    // Lines whose intake was cut short by the stop stay for the next start.
    if (taken < batch.size()) break;
  }
  if (whole_at_end)
    saver_->save_now();
  else
    saver_->flush();
}

bool RunControl::note_saved_lines(const QStringList& paths) { return saver_->add_lines(paths); }

void RunControl::forget_saved_queue() { saver_->forget_saved_lines(); }

QString RunControl::saved_queue_note() const {
  const FileUse refused = saver_->refused_at_start();
  if (refused == FileUse::Usable) return {};
  return QString(msg(Msg::FileNotUsed))
      .arg(saver_->refused_path(), file_use_reason(refused, QueueSaver::kMaxFileBytes));
}

void RunControl::flush_saved_queue() { saver_->flush(); }

// ---------------------------------------------------------------- abort, failure, reconnect

void RunControl::abort_upload() {
  book_.abort_requested = true;
  paused_ = false;
  halted_ = false;
  if (auto w = upload_worker_.lock()) w->request_stop();
  look_ahead_->drop();
  worker_stopped_ = true;
  waiting_for_account_ = false;
  // A retry pending from an earlier failure would start the aborted row again.
  reconnector_->stop();
  book_.posting = false;
  book_.uploading = false;
  book_.speed_average = {};
  book_.auto_start_pending = false;
  view_->show_upload_button(true);
  show_aborted();
  view_->set_panel(Panel::Speed, QString());
  view_->set_panel(Panel::Progress, QString());
  show_row_waiting();
  main_speed_ = 0;
  stop_lanes();
}

void RunControl::pause_upload(bool now) {
  if (!book_.uploading || paused_) return;
  paused_ = true;
  show_status(msg(Msg::Paused));
  view_->set_panel(Panel::Speed, QString());
  view_->set_panel(Panel::Progress, QString());
  // Lanes that wait for their next try stop waiting; they go on at the resume.
  for (auto& lane : lanes_) lane->retry->stop();
  const bool waiting = reconnector_->isActive() || waiting_for_account_;
  if (!now && !waiting) return;  // next_upload halts once the file is up
  // Cut as an abort cuts: the worker drops its effects, and the row is
  // sent again from its start (next_row's resend) after the resume.
  book_.abort_requested = true;
  if (auto w = upload_worker_.lock()) w->request_stop();
  worker_stopped_ = true;
  waiting_for_account_ = false;
  reconnector_->stop();
  book_.posting = false;
  book_.speed_average = {};
  show_row_waiting();
  main_speed_ = 0;
  // Pause now cuts every file in flight; otherwise the lanes' files finish.
  if (now) stop_lanes();
  halt_for_pause();
}

void RunControl::halt_for_pause() {
  // A resume may come much later: the next file asks the service then.
  look_ahead_->drop();
  // What next_upload counted is in run_done_bytes; a resume must not count it again.
  book_.current_sent_bytes = 0;
  halted_ = true;
  show_status(msg(Msg::Paused));
  view_->set_tray_tip(msg(Msg::Paused));
}

void RunControl::resume_upload() {
  if (!paused_) return;
  paused_ = false;
  show_status(msg(Msg::Measuring));
  if (!halted_) return fill_lanes();  // the file in flight goes on, and the run with it
  halted_ = false;
  next_upload();
}

void RunControl::show_row_waiting() {
  book_.current_sent_bytes = 0;
  queue_->set_in_work(book_.active_row, false);
  // A row that finished stays finished: the run's row taken last may be one
  // that went up before a pause halted the run. Set back to 0 %, it would
  // be sent (and saved in the queue) again.
  if (queue_->progress(book_.active_row) == 100) return;
  queue_->set_progress(book_.active_row, 0);
  queue_->set_eta(book_.active_row, kEtaZero);
}

void RunControl::reconnect_tick() {
  // A service's longer wait was for this try only.
  reconnector_->setInterval(reconnect_interval_ms_);
  book_.uploading = true;
  book_.posting = false;
  book_.abort_requested = false;
  if (book_.active_row == -1) book_.active_row = 0;
  show_status(msg(Msg::Reconnecting));
  view_->set_panel(Panel::Speed, QString());
  view_->set_panel(Panel::Progress, QString());
  show_row_waiting();
  // The file may have gone or changed while the retry waited: it leaves
  // the queue as it does when its turn comes.
  const QString path = queue_->path(book_.active_row);
  if (!row_file_passes(path)) return;
  QString error;
  if (waiting_for_account_ && start_account_check()) {
    // The run goes on when the check ends (account_check_ended).
    reconnector_->stop();
    show_status(msg(Msg::AccountChecking));
    view_->show_upload_button(false);
    return;
  }
  if (launch_worker(path, &error)) {
    view_->show_upload_button(false);
    fill_lanes();
  } else {
    view_->show_error(error);
    reconnector_->start();  // the next try comes one interval later
  }
}

// The chosen account was refused (a wrong password, say): the run stops as
// an abort stops it, so every row stays in the queue and the saved queue and
// the next start takes the same row again. The status panel shows what the
// check found, the error display what to do about it.
void RunControl::account_state_error() {
  const QString state = account().login_state;
  abort_upload();
  account_refused_ = true;
  show_status(state);
  view_->account_refused(state);
  view_->show_error(msg(Msg::AccountStopped).arg(state));
}

// ---------------------------------------------------------------- worker hand-over

bool RunControl::is_live(quint64 worker_id) const {
  return worker_id == upload_worker_id_ && !worker_stopped_ && !book_.abort_requested;
}

void RunControl::worker_begins(quint64 id) {
  if (Lane* lane = lane_of_worker(id)) return lane->retry->stop();
  if (is_live(id)) reconnector_->stop();
}

void RunControl::worker_server(quint64 id, const QString& server, const QString& carrier) {
  if (!is_live(id) && !lane_of_worker(id)) return;
  upload_server_ = server;
  carrier_ = carrier;
}

AccountState RunControl::worker_account() const {
  AccountState account = this->account();
  account.premium_expired_text = msg(Msg::PremiumExpired);
  return account;
}

void RunControl::set_not_queued(const QString& file_name, bool not_queued) {
  if (not_queued)
    not_queued_files_ << file_name;
  else
    not_queued_files_.removeAll(file_name);
}

void RunControl::worker_posting(quint64 id) {
  if (Lane* lane = lane_of_worker(id)) lane->posting = true;
  if (is_live(id)) book_.posting = true;
}

void RunControl::worker_body_written(quint64 id) {
  // No next file starts before the service's wait is over or a pause ends.
  // With several uploads at once, the round trips of one overlap the others.
  if (!is_live(id) || !book_.uploading || paused_ || service_wait_left_ms() > 0 ||
      wanted_lanes() > 0)
    return;
  const int next = row_after_active();
  if (next < 0) return;
  const SettingsSnapshot settings = SettingsSnapshot::take(settings_);
  look_ahead_->ask_for(queue_->path(next), server_info_url(settings.settings.service.site),
                       settings, http_limits_);
}

void RunControl::worker_failed(quint64 id, const QString& error, TlsProblem tls,
                               const QString& retry_after, bool may_have_it) {
  if (Lane* lane = lane_of_worker(id))
    return lane_failed(*lane, error, tls, retry_after, may_have_it);
  if (!is_live(id)) return;
  main_speed_ = 0;
  // The retry is this row's again.
  look_ahead_->drop();
  // The row keeps its place and waits for the timer's retry; it must not
  // look almost done meanwhile, and the reason goes to the error display.
  show_row_waiting();
  show_status(tls == TlsProblem::None ? msg(Msg::Reconnecting) : tls_problem_text(tls));
  view_->set_panel(Panel::Speed, QString());
  view_->set_panel(Panel::Progress, QString());
  reconnector_->start(report_failure(upload_worker_path_, error, tls, retry_after, may_have_it));
  view_->upload_failed(upload_worker_path_, error);
}

int RunControl::report_failure(const QString& path, const QString& error, TlsProblem tls,
                               const QString& retry_after, bool may_have_it) {
  const QString name = QFileInfo(path).fileName();
  QString note = request_failure_note(name, tls, error);
  // The retry sends the file again; the copy the service may have got has
  // links nobody will see.
  if (may_have_it) note += " " + msg(Msg::MayHaveArrived).arg(name);
  view_->show_error(note);
  // A service that asks to wait longer than the cycle gets that wait, up to
  // an hour, and it holds the whole run: no file starts before it ends. A
  // shorter ask, a past date or a garbled header keep the cycle.
  const std::optional<qint64> asked =
      retry_after.isEmpty()
          ? std::nullopt
          : retry_after_seconds(retry_after,
                                retry_clock_ ? retry_clock_() : QDateTime::currentDateTimeUtc());
  if (!asked || qMin<qint64>(*asked, 3600) * retry_second_ms_ <= reconnect_interval_ms_)
    return reconnect_interval_ms_;
  const int wait_ms = static_cast<int>(qMin<qint64>(*asked, 3600) * retry_second_ms_);
  show_retry_wait(wait_ms);
  set_service_wait(wait_ms);
  return wait_ms;
}

void RunControl::worker_cut_late(quint64, const QString& path) {
  view_->show_error(msg(Msg::MayHaveArrived).arg(QFileInfo(path).fileName()));
}

void RunControl::worker_account_unusable(quint64 id) {
  if (is_live(id) || lane_of_worker(id)) account_state_error();
}

// Nothing is known about the chosen account yet: its check is still running
// or could not reach the service. The queue stays; the row waits for an
// answer instead of going up without the account.
void RunControl::worker_account_unknown(quint64 id) {
  // A lane waits for the row in work to learn about the account, and tries
  // again one interval later.
  if (Lane* lane = lane_of_worker(id)) {
    lane->worker_id = 0;
    lane->posting = false;
    queue_->set_in_work(lane->row, false);
    lane->retry->start(reconnect_interval_ms_);
    return;
  }
  if (!is_live(id)) return;
  book_.posting = false;
  waiting_for_account_ = true;
  show_row_waiting();
  view_->set_panel(Panel::Speed, QString());
  view_->set_panel(Panel::Progress, QString());
  if (account_check_running()) {
    show_status(msg(Msg::AccountChecking));
    return;
  }
  // The answer may have come in since the worker looked.
  account_check_ended();
}

void RunControl::account_check_failed() {
  show_status(msg(Msg::AccountUnchecked));
  reconnector_->start();  // the tick asks again
}

void RunControl::account_check_ended() {
  if (account_refused_ && !book_.uploading) {
    // A run the account stopped starts again by itself once a check accepts
    // the account, when files start by themselves.
    if (account_check_running() || !settings_.general.auto_upload) return;
    if (account_gate(SettingsSnapshot::take(settings_), worker_account()) == AccountGate::Open)
      start_upload_run();
    return;
  }
  if (!waiting_for_account_ || !book_.uploading) return;
  if (account_check_running()) return;  // the later check's answer is the one to wait for
  switch (account_gate(SettingsSnapshot::take(settings_), worker_account())) {
    case AccountGate::Unknown:
      return account_check_failed();
    case AccountGate::Refused:
      waiting_for_account_ = false;
      return account_state_error();
    case AccountGate::Open:
      break;
  }
  waiting_for_account_ = false;
  show_status(msg(Msg::Measuring));
  const QString path = queue_->path(book_.active_row);
  if (!row_file_passes(path)) return;
  QString error;
  if (!launch_worker(path, &error)) return stop_run_with_error(error);
  fill_lanes();
}

bool RunControl::account_check_running() const { return checks_ && checks_->check_running(); }

bool RunControl::start_account_check() {
  if (!checks_) return false;
  try {
    return checks_->start_check();
  } catch (const std::exception& e) {
    view_->show_error(QString::fromLocal8Bit(e.what()));
    return false;
  }
}

void RunControl::worker_done(quint64 id, const QString& reply, qint64 sent_bytes) {
  if (Lane* lane = lane_of_worker(id)) {
    const int row = lane->row;
    const QString path = lane->path;
    // The file counts whole in the run's sum, as the row in work's does.
    book_.run_done_bytes += queue_->size(row);
    free_lane(*lane);
    try {
      complete_steps(row, path, reply, sent_bytes);
    } catch (const std::exception& e) {
      view_->show_error(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      view_->show_error(QStringLiteral("Unknown error"));
    }
    return lane_freed();
  }
  if (!is_live(id)) return;
  book_.posting = false;
  complete_upload(reply, sent_bytes);
}

// A 413 answer is about this file only: the row fails, not the run. A
// file that failed the size rules goes back to the intake too.
void RunControl::worker_refused(quint64 id, qint64 size, long status) {
  if (Lane* lane = lane_of_worker(id)) {
    if (status == 413)
      lane_refused(*lane, msg(Msg::ServiceTooLarge), false);
    else
      lane_refused(*lane, upload_size_refusal(size), true);
    return lane_freed();
  }
  if (!is_live(id)) return;
  if (status == 413) return refuse_row(msg(Msg::ServiceTooLarge), false);
  refuse_row(upload_size_refusal(size), true);
}

// The completion steps; when one of them fails, its error goes to the error
// display, the steps after it are skipped and the run still goes on.
void RunControl::complete_upload(const QString& reply_text, qint64 sent_bytes) {
  // A finished file counts whole in the run's sum (next_upload adds it), as
  // a deleted finished row takes it out whole; the last progress shown may
  // lag the end by a step of the peer's acknowledgements.
  book_.current_sent_bytes = queue_->size(book_.active_row);
  main_speed_ = 0;
  try {
    complete_steps(book_.active_row, upload_worker_path_, reply_text, sent_bytes);
  } catch (const std::exception& e) {
    view_->show_error(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    view_->show_error(QStringLiteral("Unknown error"));
  }
  next_upload();
}

void RunControl::complete_steps(int row, const QString& path, const QString& reply_text,
                                qint64 sent_bytes) {
  const QStringList lines = split_text_lines(reply_text);
  // Each worker starts without a delete link of an earlier file.
  const UploadReply reply = parse_upload_reply(lines, QString());
  const QString& download_link = reply.download_link;
  const QString& delete_link = reply.delete_link;
  // The name of the file the worker sent, whatever edits did to the rows.
  book_.links << msg(Msg::LabelFile) + " " + QFileInfo(path).fileName()
              << msg(Msg::LabelDownload) + " " + download_link
              << msg(Msg::LabelDelete) + " " + delete_link << QString(94, '-');
  // The links are on disk before the row leaves the saved queue (which
  // marking it finished writes at once): a kill in between sends the file
  // again at the next start, at worst, and never loses its links. The row
  // counts as finished also when one of these writes fails.
  // The worker hands over only replies that say the file was stored or
  // refused. A refused file has no links: its error texts stay in the links
  // box's block alone, out of the run's links and the links file.
  const auto finish_row = [&] {
    if (reply.forbidden) {
      queue_->set_refused(row);
    } else {
      queue_->set_links(row, download_link, delete_link);
      queue_->set_progress(row, 100);
    }
  };
  ++(reply.forbidden ? run_refused_ : run_uploaded_);
  try {
    if (is_web_link(download_link)) {
      run_download_links_ << download_link;
      // The history gets the size that was sent, whatever the file had when
      // it was queued, and the file the worker sent, whatever edits did to
      // the rows.
      view_->upload_finished({path, QFileInfo(path).fileName(), sent_bytes, download_link,
                              delete_link, QDateTime::currentDateTime()});
    }
    if (!links_file_.isEmpty() && !reply.forbidden) append_links_file(download_link);
  } catch (...) {
    finish_row();
    throw;
  }
  finish_row();
  view_->set_panel(Panel::Speed, QString());
  // A refused row stays, so that the queue shows what became of it.
  if (queue_mode(settings_) == QueueMode::RowsLeave && !reply.forbidden) {
    // The row just sent leaves the queue, and with it the row taken last.
    queue_->remove_row(row);
    if (row == book_.active_row) book_.active_row = -1;
    row_left(row);
  }
}

// The links file is the user's: what it holds stays byte for byte, and each
// link is added after it. A failure is named; the upload stands.
void RunControl::append_links_file(const QString& line) {
  QFile file(links_file_);
  QString why;
  // Only a regular file (made when missing): a pipe would hold up the run.
  // Another copy of the program (the window, the command-line uploader) may
  // add its link at the same moment: one at a time, each after the other.
  std::optional<FileLock> lock;
  const FileUse use = open_regular_file(
      file, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, &why);
  if (use == FileUse::Usable) lock.emplace(file);
  if (use != FileUse::Usable) {
    why = file_use_reason(use, 0, why);
  } else if (!lock->held()) {
    why = lock->error();
  } else {
    const qint64 old_size = file.size();
    QByteArray bytes;
    if (old_size > 0 && file.seek(old_size - 1)) {
      char last = 0;
      // A last line without its line end gets one, so the link starts a line.
      if (file.getChar(&last) && last != '\n' && last != '\r') bytes = "\r\n";
    }
    bytes += line.toLocal8Bit() + "\r\n";
    if (!write_whole(file, bytes)) {
      why = file.errorString();
      // Nothing half-written: a cut-off link is taken away again.
      file.resize(old_size);
    }
  }
  // The upload itself is done; the file keeps what it held.
  if (!why.isEmpty())
    view_->show_error(
        QString(msg(Msg::LinksFileNotWritten)).arg(QStringLiteral("%1: %2").arg(links_file_, why)));
}

// ---------------------------------------------------------------- progress

void RunControl::show_progress(quint64 id, const std::shared_ptr<ProgressShare>& share) {
  if (Lane* lane = lane_of_worker(id)) return lane_progress(*lane, share);
  ProgressShare::Values v;
  {
    std::lock_guard<std::mutex> g(share->lock);
    v = share->latest;
    share->pending = false;
  }
  if (!is_live(id) || !book_.posting || !book_.uploading) return;
  ++progress_updates_applied_;

  book_.current_sent_bytes = v.work_count;
  const int pct = file_percent(v.count, v.work_max);
  // While a pause waits for the file in flight, the status panel keeps saying so.
  if (!book_.aborted && !paused_ && !v.speed_text.isEmpty()) {
    main_speed_ = v.speed;
    show_run_panels(pct);
  }
  // 100 marks a finished upload (the saved queue skips such rows), so a body
  // that is all sent but not yet answered shows 99.
  queue_->set_progress(book_.active_row, qMin(pct, 99));
  if (!v.eta_cell.isEmpty()) queue_->set_eta(book_.active_row, v.eta_cell);
}

void RunControl::show_run_panels(int pct) {
  // Every upload in flight adds its speed.
  double speed = main_speed_;
  for (const auto& lane : lanes_)
    if (lane->worker_id != 0) speed += lane->speed;
  {
    take_speed_sample(speed, progress_clock_.elapsed(), book_.speed_average);
    if (speed > 0) {
      const double average = average_speed(book_.speed_average);
      const double done = run_done_kb() + current_sent_kb() + double(lanes_sent_bytes()) / 1024;
      const QString p1 =
          (msg(Msg::EtaPanel).isEmpty() ? QStringLiteral("ETA: %1") : msg(Msg::EtaPanel))
              .arg(eta_time_text(remaining_minutes(queue_total_kb(), done, average)));
      // The speed the remaining time is reckoned with: a single event's
      // speed reads whatever burst of acknowledgements it happened to see.
      const QString p2 = msg(Msg::Speed) + " " + speed_text(average) + " KB/s";
      const QString p3 = percent_panel_text(queue_->row_count(), pct, done, queue_total_kb());
      show_status(p1);
      view_->set_panel(Panel::Speed, p2);
      view_->set_panel(Panel::Progress, p3);
      view_->set_tray_tip((p1 + " | " + p2 + " | " + p3).left(63));
    }
  }
}

// ---------------------------------------------------------------- editing

void RunControl::rows_inserted(int first, int last) {
  for (int r = first; r <= last; ++r) book_.queue_total_bytes += queue_->size(r);
  // Rows added while lanes are free go as soon as the intake is through.
  if (book_.uploading && busy_lanes() < wanted_lanes() && !fill_pending_) {
    fill_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          fill_pending_ = false;
          if (main_idle_) return lane_freed();
          fill_lanes();
        },
        Qt::QueuedConnection);
  }
}

void RunControl::forget_row_totals(int row) {
  const qint64 bytes = queue_->size(row);
  book_.queue_total_bytes = qMax<qint64>(0, book_.queue_total_bytes - bytes);
  // A finished row counts in the run's sum as well; it leaves both, so the
  // overall percentage keeps dividing like by like.
  if (queue_->progress(row) == 100)
    book_.run_done_bytes = qMax<qint64>(0, book_.run_done_bytes - bytes);
}

void RunControl::forget_removed_row(int r) {
  Book& b = book_;
  forget_row_totals(r);
  // A lane's row stops the run as the row in work's does.
  if (lane_at(r) && b.uploading) abort_upload();
  if (Lane* lane = lane_at(r)) free_lane(*lane);
  for (auto& lane : lanes_)
    if (lane->row > r) --lane->row;
  if (r == b.active_row) {
    // What was sent of it so far counts no more.
    b.current_sent_bytes = 0;
    // With the lanes at work and no row of its own, the row taken last is
    // a finished one: the run goes on.
    if (b.uploading && !main_idle_) abort_upload();
    // A finished row at active_row (after a normal end) lets the next row
    // slide into its place; the next start goes on from active_row + 1, so
    // step back one to keep that row in the run. After an abort the next
    // start sends active_row itself, which is then the row that slid in.
    if (!b.abort_requested && b.active_row >= 0) b.active_row -= 1;
  } else if (r < b.active_row) {
    b.active_row -= 1;
  }
}

void RunControl::remove_rows(QList<int> rows) {
  look_ahead_->drop();
  if (queue_->row_count() == 0) {
    book_.active_row = -1;
  } else {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int r) { return r < 0 || r >= queue_->row_count(); });
    // The books from the highest index down (as if each row went on its
    // own), then the rows in one removal.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) forget_removed_row(*it);
    // Gathered into the one write below.
    saver_->hold_writes(true);
    queue_->remove_rows(rows);
    saver_->hold_writes(false);
    // The row in work was the last one and is gone: nothing is left to send
    // again, so the next start goes on after the last row taken instead of
    // asking for a row that no longer exists.
    if (queue_->row_count() > 0 && book_.active_row >= queue_->row_count()) {
      book_.active_row = queue_->row_count() - 1;
      book_.abort_requested = false;
    }
    // One row left means a fresh start from the top, unless that row is
    // being sent right now: then active_row must keep naming it.
    if (queue_->row_count() == 1 && !book_.uploading) book_.active_row = -1;
  }
  // A run whose row in work survived goes on: the worker in flight finishes
  // its file and the run takes the next row as usual. The removals are in
  // the saved queue at once; the list is rewritten off the window thread.
  saver_->rewrite();
}

void RunControl::all_rows_deleted() {
  look_ahead_->drop();
  for (auto& lane : lanes_) free_lane(*lane);
  if (!book_.uploading && !book_.posting) {
    book_.auto_start_pending = false;
    view_->show_upload_button(true);
    show_aborted();
    book_.active_row = -1;
  }
  saver_->rewrite();
}

bool RunControl::may_move_row(int from, int to) const {
  const int active = book_.active_row;
  if (from == active || to == active) return false;
  // A move across the row in work would shift it to another index.
  if (active >= 0 && (from < active) != (to < active)) return false;
  for (const auto& lane : lanes_) {
    const int row = lane->row;
    if (row < 0) continue;
    if (from == row || to == row || (from < row) != (to < row)) return false;
  }
  return true;
}

bool RunControl::move_row(int from, int to) {
  const int rows = queue_->row_count();
  if (from == to || from < 0 || to < 0 || from >= rows || to >= rows) return false;
  if (!may_move_row(from, to)) return false;
  look_ahead_->drop();
  queue_->move_row(from, to);
  return true;
}

void RunControl::drop_row(int row) {
  if (row < 0 || row >= queue_->row_count()) return;
  book_.queue_total_bytes = qMax<qint64>(0, book_.queue_total_bytes - queue_->size(row));
  look_ahead_->drop();
  // A lane's row goes on its own: the row in work and the other lanes go on.
  if (Lane* lane = lane_at(row)) {
    free_lane(*lane);
    queue_->remove_row(row);
    row_left(row);
    QMetaObject::invokeMethod(
        this, [this] { lane_freed(); }, Qt::QueuedConnection);
    return;
  }
  queue_->remove_row(row);
  row_left(row);
  // The next start takes the topmost row still waiting.
  book_.active_row = -1;
}

void RunControl::restart_from_top_if_empty() {
  if (queue_->row_count() != 0) return;
  book_.active_row = -1;
  for (auto& lane : lanes_) free_lane(*lane);
}

void RunControl::stop_for_close() {
  look_ahead_->drop();
  if (book_.uploading) abort_upload();
  view_->process_messages();
  if (auto w = upload_worker_.lock()) w->request_stop();
  for (auto& lane : lanes_) free_lane(*lane);
  book_.abort_requested = true;
  book_.posting = false;
  book_.uploading = false;
}

// ---------------------------------------------------------------- several at once

QList<int> RunControl::rows_in_work() const {
  QList<int> rows;
  if (book_.uploading && !main_idle_ && book_.active_row >= 0 &&
      book_.active_row < queue_->row_count())
    rows << book_.active_row;
  for (const auto& lane : lanes_)
    if (lane->row >= 0) rows << lane->row;
  return rows;
}

bool RunControl::row_in_lane(int row) const { return row >= 0 && lane_at(row) != nullptr; }

bool RunControl::row_posting(int row) const {
  if (const Lane* lane = lane_at(row)) return lane->posting;
  return row == book_.active_row && book_.posting;
}

int RunControl::retry_wait_ms(int row) const {
  const Lane* lane = lane_at(row);
  return lane && lane->retry->isActive() ? lane->retry->remainingTime() : -1;
}

int RunControl::first_row_in_run() const {
  // -1 (from the top) stays: the rows above the lanes may wait.
  int first = book_.active_row;
  if (first < 0) return first;
  for (const auto& lane : lanes_)
    if (lane->row >= 0 && lane->row < first) first = lane->row;
  return first;
}

double RunControl::in_flight_sent_kb() const {
  return double(book_.current_sent_bytes + lanes_sent_bytes()) / 1024;
}

int RunControl::wanted_lanes() const { return settings_.upload.simultaneous_uploads() - 1; }

RunControl::Lane* RunControl::lane_of_worker(quint64 id) {
  if (id == 0) return nullptr;
  for (auto& lane : lanes_)
    if (lane->worker_id == id) return lane.get();
  return nullptr;
}

RunControl::Lane* RunControl::lane_at(int row) const {
  if (row < 0) return nullptr;
  for (const auto& lane : lanes_)
    if (lane->row == row) return lane.get();
  return nullptr;
}

int RunControl::busy_lanes() const {
  int busy = 0;
  for (const auto& lane : lanes_)
    if (lane->row >= 0) ++busy;
  return busy;
}

qint64 RunControl::lanes_sent_bytes() const {
  qint64 sent = 0;
  for (const auto& lane : lanes_)
    if (lane->worker_id != 0) sent += lane->sent_bytes;
  return sent;
}

SettingsSnapshot RunControl::worker_settings() const {
  SettingsSnapshot snapshot = SettingsSnapshot::take(settings_);
  // The rate limit is the run's: each of N uploads at once sends its share.
  const int at_once = settings_.upload.simultaneous_uploads();
  if (at_once > 1) {
    const std::optional<qint64> rate = snapshot.settings.upload.max_rate_kb();
    if (rate && *rate > 0)
      snapshot.settings.upload.max_rate = static_cast<int>(qMax<qint64>(1, *rate / at_once));
  }
  return snapshot;
}

bool RunControl::lanes_may_send() const {
  return book_.uploading && !paused_ && !book_.abort_requested && !waiting_for_account_ &&
         !account_refused_ && service_wait_left_ms() == 0;
}

int RunControl::next_lane_row() const {
  const int active = book_.active_row;
  const bool from_top =
      queue_mode(settings_) == QueueMode::RowsLeave || active >= queue_->row_count();
  for (int r = from_top ? 0 : qMax(active + 1, 0); r < queue_->row_count(); ++r)
    if (r != active && queue_->progress(r) != 100 && !lane_at(r)) return r;
  return -1;
}

void RunControl::fill_lanes() {
  if (!lanes_may_send()) return;
  // Lanes parked by a pause or an account wait go on first.
  for (auto& lane : lanes_) {
    if (lane->row < 0 || lane->worker_id != 0 || lane->retry->isActive()) continue;
    launch_lane(*lane);
    if (!lanes_may_send()) return;
  }
  while (busy_lanes() < wanted_lanes()) {
    const int row = next_lane_row();
    if (row < 0) return;
    Lane* free = nullptr;
    for (auto& lane : lanes_)
      if (lane->row < 0) {
        free = lane.get();
        break;
      }
    if (!free) {
      lanes_.push_back(std::make_unique<Lane>());
      free = lanes_.back().get();
      free->retry = new QTimer(this);
      free->retry->setSingleShot(true);
      // A wait the service asked for must not end early.
      free->retry->setTimerType(Qt::PreciseTimer);
      connect(free->retry, &QTimer::timeout, this, [this, free] { lane_tick(*free); });
    }
    free->row = row;
    launch_lane(*free);
    if (!lanes_may_send()) return;
  }
}

bool RunControl::launch_lane(Lane& lane) {
  const QString path = queue_->path(lane.row);
  QString reason;
  qint64 size = 0;
  if (!file_readable(path, &reason, &size)) {
    lane_refused(lane, reason, false);
    return false;
  }
  if (const QString refusal = upload_size_refusal(size); !refusal.isEmpty()) {
    lane_refused(lane, refusal, true);
    return false;
  }
  if (service_wait_left_ms() == 0) end_service_wait();
  try {
    auto w = UploadWorker::create(mailbox_, next_worker_id_++, path, worker_settings(),
                                  worker_account(), carrier_, http_limits_, http_clients_,
                                  worker_threads_);
    lane.worker = w;
    lane.worker_id = w->id();
    lane.path = path;
    lane.posting = false;
    lane.sent_bytes = 0;
    lane.speed = 0;
    w->start();
    queue_->set_in_work(lane.row, true);
    return true;
  } catch (const std::exception& e) {
    // A connection setting that cannot be used holds for every file.
    stop_run_with_error(QString::fromUtf8(e.what()));
    return false;
  }
}

void RunControl::lane_tick(Lane& lane) {
  if (lane.row < 0 || lane.worker_id != 0) return;
  if (!lanes_may_send()) {
    // The service's wait holds for every file; otherwise the lane is parked
    // until the run goes on (fill_lanes).
    const qint64 left = service_wait_left_ms();
    if (left > 0 && book_.uploading && !paused_ && !book_.abort_requested)
      lane.retry->start(static_cast<int>(qMin<qint64>(left, 3600LL * 1000)));
    return;
  }
  if (!launch_lane(lane)) lane_freed();
}

void RunControl::free_lane(Lane& lane) {
  if (auto w = lane.worker.lock()) w->request_stop();
  // A row that did not finish waits again (or is about to leave the queue).
  if (lane.row >= 0) queue_->set_in_work(lane.row, false);
  lane.worker.reset();
  if (lane.retry) lane.retry->stop();
  lane.row = -1;
  lane.worker_id = 0;
  lane.path.clear();
  lane.posting = false;
  lane.sent_bytes = 0;
  lane.speed = 0;
}

void RunControl::lane_freed() {
  if (main_idle_ && (busy_lanes() == 0 || !paused_)) {
    main_idle_ = false;
    return next_upload();
  }
  fill_lanes();
}

void RunControl::stop_lanes() {
  main_idle_ = false;
  const int active = book_.active_row;
  int first = active >= 0 && active < queue_->row_count() && queue_->progress(active) != 100
                  ? active
                  : -1;
  for (auto& lane : lanes_) {
    if (lane->row < 0) continue;
    if (queue_->progress(lane->row) != 100) {
      queue_->set_progress(lane->row, 0);
      queue_->set_eta(lane->row, kEtaZero);
    }
    if (first < 0 || lane->row < first) first = lane->row;
    free_lane(*lane);
  }
  // The next start sends this row again and the rows after it as before.
  if (first >= 0) book_.active_row = first;
}

void RunControl::row_left(int row) {
  if (book_.active_row > row) --book_.active_row;
  for (auto& lane : lanes_)
    if (lane->row > row) --lane->row;
}

void RunControl::lane_failed(Lane& lane, const QString& error, TlsProblem tls,
                             const QString& retry_after, bool may_have_it) {
  lane.worker_id = 0;
  lane.worker.reset();
  lane.posting = false;
  lane.sent_bytes = 0;
  lane.speed = 0;
  // The row keeps its lane and waits for its own retry.
  queue_->set_in_work(lane.row, false);
  if (queue_->progress(lane.row) != 100) {
    queue_->set_progress(lane.row, 0);
    queue_->set_eta(lane.row, kEtaZero);
  }
  lane.retry->start(report_failure(lane.path, error, tls, retry_after, may_have_it));
  view_->upload_failed(lane.path, error);
}

void RunControl::lane_refused(Lane& lane, const QString& reason, bool hand_back) {
  const int row = lane.row;
  const QString path = queue_->path(row);
  free_lane(lane);
  book_.queue_total_bytes = qMax<qint64>(0, book_.queue_total_bytes - queue_->size(row));
  queue_->remove_row(row);
  row_left(row);
  ++run_refused_;
  view_->show_error(QString(msg(Msg::RowRefused)).arg(path, reason));
  if (hand_back && hand_back_) hand_back_(path);
}

void RunControl::lane_progress(Lane& lane, const std::shared_ptr<ProgressShare>& share) {
  ProgressShare::Values v;
  {
    std::lock_guard<std::mutex> g(share->lock);
    v = share->latest;
    share->pending = false;
  }
  if (!lane.posting || !book_.uploading) return;
  ++progress_updates_applied_;
  lane.sent_bytes = v.work_count;
  const int pct = file_percent(v.count, v.work_max);
  if (!book_.aborted && !paused_ && !v.speed_text.isEmpty()) {
    lane.speed = v.speed;
    show_run_panels(pct);
  }
  queue_->set_progress(lane.row, qMin(pct, 99));
  if (!v.eta_cell.isEmpty()) queue_->set_eta(lane.row, v.eta_cell);
}
