#include "checks/service_query.h"

#include <QCoreApplication>
#include <QSet>
#include <atomic>

#include "engine/http_client.h"
#include "engine/service_calls.h"
#include "platform/thread_end.h"
#include "text/language.h"

namespace {

// The newest server-information query. Main thread only: threads are
// created and their answers applied there.
quint64 latest_server_query = 0;

// Every query thread not yet deleted (main thread only), and whether the
// program is ending: a request of a query then stops at its next step.
QSet<ServiceQuery*>& live_queries() {
  static QSet<ServiceQuery*> queries;
  return queries;
}
std::atomic<bool> queries_ending{false};

}  // namespace

ServiceQuery::ServiceQuery(const QString& kind, const Settings& settings, QObject* context,
                           AfterServerInfo after_server_info)
    : query_kind(kind),
      settings_(SettingsSnapshot::take(settings)),
      context_(context),
      after_server_info_(std::move(after_server_info)) {
  // Fail here, on the caller's thread, when the connection settings are unusable.
  HttpClient check(settings_);
  latest_only_ = true;
  generation_ = ++latest_server_query;
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  live_queries().insert(this);
}

ServiceQuery::ServiceQuery(const Settings& settings, QObject* context, Job job)
    : settings_(SettingsSnapshot::take(settings)), context_(context), job_(std::move(job)) {
  HttpClient check(settings_);
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  live_queries().insert(this);
}

ServiceQuery::~ServiceQuery() { live_queries().remove(this); }

bool ServiceQuery::ending() { return queries_ending.load(); }

void end_service_queries() {
  queries_ending = true;
  // The thread's request may be anywhere in the TLS library, which the
  // program's exit tears down: each thread is joined first.
  const QSet<ServiceQuery*> queries = live_queries();
  for (ServiceQuery* query : queries) {
    query->wait();
    // wait() returns before the system's end of the thread, where the TLS
    // library frees what the thread used.
    if (query->thread_id_ != 0) wait_for_thread_end(query->thread_id_);
    delete query;
  }
}

void ServiceQuery::post(std::function<void()> fn, bool may_ask) {
  post_result(std::move(fn), may_ask, latest_only_);
}

void ServiceQuery::post_result(std::function<void()> fn, bool may_ask, bool latest_only) {
  // Queued to the application object, which outlives every window; the
  // context is looked at on the main thread, so a window or page that has
  // gone meanwhile receives nothing.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QPointer<QObject> context = context_;
  const quint64 generation = generation_;
  auto dispatch_to = may_ask ? dispatch : std::function<void(std::function<void()>)>();
  QMetaObject::invokeMethod(
      app,
      [context, latest_only, generation, dispatch_to, fn = std::move(fn)]() {
        std::function<void()> apply = [context, latest_only, generation, fn] {
          if (!context) return;
          // An answer that a newer query has overtaken would undo that one's.
          if (latest_only && latest_server_query != generation) return;
          fn();
        };
        // A result may ask a question: it can be made to wait for a free moment.
        if (dispatch_to)
          dispatch_to(std::move(apply));
        else
          apply();
      },
      Qt::QueuedConnection);
}

void ServiceQuery::run() {
  thread_id_ = current_thread_id();
  if (job_)
    job_(*this);
  else
    server_information();
}

void ServiceQuery::report_tls_problem(const HttpResult& r, Msg what) {
  if (r.tls == TlsProblem::None || !tls_problem) return;
  const TlsProblem tls = r.tls;
  const QString reason = r.error;
  auto display = tls_problem;
  // Told even when a newer query has started: it says why this one failed.
  post_result(
      [tls, reason, what, display] {
        display(tls_problem_text(tls), request_failure_note(msg(what), tls, reason));
      },
      true, false);
}

void ServiceQuery::server_information() {
  if (!settings_.settings.general.auto_upload && !settings_.settings.general.check_update) return;
  QString server, version;
  bool have_server = false, have_version = false;
  try {
    HttpClient http(settings_, limits);
    http.set_stop_check([] { return queries_ending.load(); });
    const HttpResult r = http.get(server_info_url(settings_.settings.service.site));
    report_tls_problem(r, Msg::CheckServer);
    if (r.ok) {
      const QString text = QString::fromLatin1(r.body);
      server = upload_server_from_reply(text);
      have_server = !server.isEmpty();
      const QStringList fields = split_reply_fields(text);
      if (fields.size() >= 2) {
        version = version_from_field(fields[1]);
        have_version = true;
      }
    }
  } catch (const std::exception&) {
    // The follow-up steps run all the same; the fields keep their values.
  }
  auto after = after_server_info_;
  // The server number starts a waiting run even while a box is open; the
  // follow-up hook puts whatever asks behind that box itself.
  post(
      [=] {
        ServerInfo info;
        if (have_server) info.server = server;
        if (have_version) info.version = version;
        if (after) after(info);
      },
      false);
}

void start_server_query(const Settings& settings, QObject* context,
                        ServiceQuery::AfterServerInfo after_server_info,
                        std::function<void(std::function<void()>)> dispatch,
                        std::function<void(const QString&, const QString&)> tls_problem) {
  auto* thread = new ServiceQuery(QString(), settings, context, std::move(after_server_info));
  thread->dispatch = std::move(dispatch);
  thread->tls_problem = std::move(tls_problem);
  thread->start();
}

QString version_from_field(const QString& field) {
  QString v = field;
  v.remove(QChar('V'), Qt::CaseInsensitive);
  v.replace(QChar('.'), QChar(','));
  return v;
}
