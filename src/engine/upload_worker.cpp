#include "engine/upload_worker.h"

#include <QFileInfo>
#include <QMetaObject>
#include <cmath>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "engine/progress_math.h"
#include "engine/service_calls.h"
#include "platform/thread_cpu.h"
#include "platform/thread_end.h"

namespace {
// Milliseconds on the monotonic clock: the worker's ticks are compared only
// with each other.
qint64 now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

UploadWorker::UploadWorker(std::shared_ptr<RunMailbox> mailbox, quint64 id,
                           const QString& file_path, const SettingsSnapshot& settings,
                           const AccountState& account, const QString& network_code)
    : mailbox_(std::move(mailbox)),
      id_(id),
      file_path_(file_path),
      settings_(settings),
      account_(account),
      network_code_(network_code),
      progress_(std::make_shared<ProgressShare>()) {}

UploadWorker::~UploadWorker() {
  if (clients_) clients_->give_back(std::move(http_));
}

std::shared_ptr<UploadWorker> UploadWorker::create(std::shared_ptr<RunMailbox> mailbox, quint64 id,
                                                   const QString& file_path,
                                                   const SettingsSnapshot& settings,
                                                   const AccountState& account,
                                                   const QString& network_code,
                                                   const HttpLimits& limits,
                                                   std::shared_ptr<HttpClientPool> clients,
                                                   std::shared_ptr<WorkerThreads> threads) {
  std::shared_ptr<UploadWorker> w(
      new UploadWorker(std::move(mailbox), id, file_path, settings, account, network_code));
  w->http_ = clients ? clients->take(settings, limits) : std::make_unique<HttpClient>(settings, limits);
  w->limits_ = limits;
  w->clients_ = std::move(clients);
  w->threads_ = std::move(threads);
  const std::optional<qint64> rate = settings.settings.upload.max_rate_kb();
  if (!rate)
    throw std::runtime_error("The maximum upload rate \"" +
                             settings.settings.upload.max_rate.text().toStdString() +
                             "\" is not a whole number.");
  w->http_->limit_send_rate(*rate);
  // Every request of the worker, the server information too, ends at a stop.
  UploadWorker* self = w.get();
  w->http_->set_stop_check([self] { return self->should_stop(); });
  return w;
}

template <class F>
void UploadWorker::post(F&& fn) {
  std::lock_guard<std::mutex> g(mailbox_->lock);
  WorkerReports* target = mailbox_->target;
  if (!target || !mailbox_->receiver) return;
  // Queued to the receiver's (main) thread; dropped by Qt if the receiver
  // is gone before it runs.
  QMetaObject::invokeMethod(
      mailbox_->receiver, [target, fn = std::forward<F>(fn)]() { fn(target); },
      Qt::QueuedConnection);
}

void UploadWorker::start() {
  // The count outlives the worker: its thread's end is the last step.
  std::shared_ptr<WorkerThreads> threads = threads_;
  if (threads) threads->started();
  std::shared_ptr<UploadWorker> self = shared_from_this();
  std::thread([self, threads]() mutable {
    self->execute();
    self.reset();  // the worker frees itself here, on its own thread
    if (threads) threads->ended(thread_cpu_seconds(), current_thread_id());
  }).detach();
}

bool UploadWorker::should_stop() const { return stop_requested_; }

void UploadWorker::begin_work(qint64 total) {
  const qint64 now = now_ms();
  std::lock_guard<std::mutex> g(progress_->lock);
  last_tick_ = now;
  last_count_ = 0;
  work_max_ = total;
  start_tick_ = now;
  work_total_ = total;
}

void UploadWorker::work(qint64 count) {
  const qint64 now = now_ms();
  bool post_update = false;
  {
    std::lock_guard<std::mutex> g(progress_->lock);
    // What the display gets: this count with the counters as they stood
    // before this event.
    ProgressShare::Values& v = progress_->latest;
    v.count = count;
    v.work_count = work_count_;
    v.work_max = work_max_;
    v.speed_text = speed_text_;
    v.speed = speed_;

    work_count_ = count;
    if (measure_speed(count, now, last_tick_, last_count_, &speed_))
      speed_text_ = speed_text(speed_);
    v.eta_cell = file_eta_cell(now - start_tick_, work_total_, count);
    const bool last_byte = count >= work_max_ && work_max_ > 0;
    if (!progress_->pending && (now - progress_->last_post_ms >= 20 || last_byte)) {
      progress_->pending = true;
      progress_->last_post_ms = now;
      ++progress_->updates_posted;
      post_update = true;
    }
  }
  if (post_update) {
    std::shared_ptr<ProgressShare> share = progress_;
    post([share, id = id_](WorkerReports* rc) { rc->show_progress(id, share); });
  }
}

HttpResult UploadWorker::server_information(const QString& url) {
  if (std::shared_ptr<ServerAnswer> early = std::exchange(early_answer_, nullptr)) {
    const std::optional<HttpResult> answer = early->wait([this] { return should_stop(); });
    // An answer that names no server is no answer: the worker asks itself,
    // as it would have without one.
    if (answer && answer->ok && !upload_server_from_reply(QString::fromUtf8(answer->body)).isEmpty())
      return *answer;
    if (should_stop()) return {};
  }
  if (!queries_) return http_->get(url);
  return queries_->ask_now(url, settings_, limits_, [this] { return should_stop(); }, *http_);
}

void UploadWorker::execute() {
  const quint64 id = id_;
  post([id](WorkerReports* rc) { rc->worker_begins(id); });

  // The upload server from the service, then the upload address.
  const QString carrier =
      carrier_code(chosen_network(settings_.settings.upload.network), network_code_);
  const HttpResult info = server_information(server_info_url(settings_.settings.service.site));
  const QString server =
      info.ok ? upload_server_from_reply(QString::fromUtf8(info.body)) : QString();
  if (should_stop()) return;
  if (server.isEmpty()) {
    const QString why = without_secret(
        info.ok ? QStringLiteral("The server information carries no upload server.") : info.error,
        settings_.settings.account.password);
    const TlsProblem tls = info.tls;
    const QString wait = asks_to_wait(info.status) ? info.retry_after : QString();
    post([id, why, tls, wait](WorkerReports* rc) { rc->worker_failed(id, why, tls, wait, false); });
    return;
  }
  post([id, server, carrier](WorkerReports* rc) { rc->worker_server(id, server, carrier); });
  const QString url = upload_url_for(settings_.settings.service.upload_host, server, carrier);

  switch (account_gate(settings_, account_)) {
    case AccountGate::Refused:
      post([id](WorkerReports* rc) { rc->worker_account_unusable(id); });
      return;
    case AccountGate::Unknown:
      post([id](WorkerReports* rc) { rc->worker_account_unknown(id); });
      return;
    case AccountGate::Open:
      break;
  }

  // The file as it is now is what goes out (and into the history); it may
  // have changed since the run control looked at it.
  const qint64 size = QFileInfo(file_path_).size();
  if (!upload_size_passes(size)) {
    post([id, size](WorkerReports* rc) { rc->worker_refused(id, size, 0); });
    return;
  }
  http_->set_work_handlers([this](qint64 total) { begin_work(total); },
                           [this](qint64 count) { work(count); });
  http_->set_body_written_handler(
      [this, id] { post([id](WorkerReports* rc) { rc->worker_body_written(id); }); });
  const std::vector<FormPart> form = upload_form_parts(settings_, account_, file_path_);
  post([id](WorkerReports* rc) { rc->worker_posting(id); });
  const HttpResult r = http_->post_form(url, form);
  // The client goes back before the outcome is handed on: the next file,
  // started on that outcome, finds it with its connections open.
  if (clients_) clients_->give_back(std::move(http_));

  if (should_stop()) {
    // Cut by an abort or a pause: its effects are dropped. When the whole
    // file had gone out before the cut, the service may keep it, with
    // links nobody will see; the run control says so.
    if (r.ok || r.body_may_have_arrived) {
      const QString path = file_path_;
      post([id, path](WorkerReports* rc) { rc->worker_cut_late(id, path); });
    }
    return;
  }
  if (r.status == 413) {
    post([id, size](WorkerReports* rc) { rc->worker_refused(id, size, 413); });
    return;
  }
  const QString reply = r.ok ? QString::fromUtf8(r.body) : QString();
  // A reply without a usable link is a failed request like an empty one:
  // the file counts as sent only when the service said where it lies.
  QString why = r.error;
  if (r.ok)
    why = reply.isEmpty() ? QStringLiteral("The service sent an empty reply.")
                          : upload_reply_problem(reply);
  if (!why.isEmpty()) {
    why = without_secret(why, settings_.settings.account.password);
    const TlsProblem tls = r.tls;
    const QString wait = asks_to_wait(r.status) ? r.retry_after : QString();
    // No answer came after the whole file went out: the service may have it.
    const bool may_have_it = r.status == 0 && r.body_may_have_arrived;
    post([id, why, tls, wait, may_have_it](WorkerReports* rc) {
      rc->worker_failed(id, why, tls, wait, may_have_it);
    });
    return;
  }
  post([id, reply, size](WorkerReports* rc) { rc->worker_done(id, reply, size); });
}
