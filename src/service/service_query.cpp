#include "service/service_query.h"

#include <QCoreApplication>
#include <QSet>
#include <atomic>

#include "engine/http_client.h"
#include "engine/service_calls.h"
#include "platform/thread_end.h"
#include "service/account_check.h"
#include "service/update.h"
#include "text/language.h"

namespace {

// The newest query of each family (index 1: account checks, 2: server
// information). Main thread only: threads are created and their answers
// applied there.
quint64 latest_query[3] = {0, 0, 0};

// Every query thread not yet deleted (main thread only), and whether the
// program is ending: a request of a query then stops at its next step.
QSet<ServiceQuery*>& live_queries() {
  static QSet<ServiceQuery*> queries;
  return queries;
}
std::atomic<bool> queries_ending{false};

int family_of(const QString& kind) {
  if (kind == QLatin1String("premium") || kind == QLatin1String("trovian")) return 1;
  if (kind == QLatin1String("GU")) return 0;
  return 2;
}

}  // namespace

ServiceQuery::ServiceQuery(const QString& kind, const Settings& settings, QObject* context,
                           AfterServerInfo after_server_info)
    : query_kind(kind),
      settings_(SettingsSnapshot::take(settings)),
      context_(context),
      after_server_info_(std::move(after_server_info)) {
  // Fail here, on the caller's thread, when the connection settings are unusable.
  HttpClient check(settings_);
  // Both account kinds write the login state, so a check of either kind
  // supersedes the older checks of both.
  family_ = family_of(kind);
  if (family_ != 0) generation_ = ++latest_query[family_];
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  live_queries().insert(this);
}

ServiceQuery::~ServiceQuery() { live_queries().remove(this); }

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

namespace {

std::function<void(std::function<void()>)>& result_dispatcher() {
  static std::function<void(std::function<void()>)> dispatch;
  return dispatch;
}

}  // namespace

void set_result_dispatcher(std::function<void(std::function<void()>)> dispatch) {
  result_dispatcher() = std::move(dispatch);
}

template <class F>
void ServiceQuery::post(F&& fn, bool latest_only, bool may_ask) {
  // Queued to the application object, which outlives every window; the
  // context is looked at on the main thread, so a window or page that has
  // gone meanwhile receives nothing.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QPointer<QObject> context = context_;
  const int family = latest_only ? family_ : 0;
  const quint64 generation = generation_;
  QMetaObject::invokeMethod(
      app,
      [context, family, generation, may_ask, fn = std::forward<F>(fn)]() {
        std::function<void()> apply = [context, family, generation, fn] {
          if (!context) return;
          // An answer that a newer query has overtaken would undo that one's.
          if (family != 0 && latest_query[family] != generation) return;
          fn();
        };
        // A result may ask a question: it can be made to wait for a free moment.
        if (may_ask && result_dispatcher())
          result_dispatcher()(std::move(apply));
        else
          apply();
      },
      Qt::QueuedConnection);
}

void ServiceQuery::run() {
  thread_id_ = current_thread_id();
  if (query_kind == QLatin1String("premium")) {
    check_premium();
  } else if (query_kind == QLatin1String("trovian")) {
    check_trovian();
  } else if (query_kind == QLatin1String("GU")) {
    download_update_program();
  } else {
    server_information();
  }
}

namespace {
std::function<void(const QString&, const QString&)>& tls_problem_display() {
  static std::function<void(const QString&, const QString&)> display;
  return display;
}
}  // namespace

void set_secure_connection_problem_display(
    std::function<void(const QString& panel, const QString& note)> display) {
  tls_problem_display() = std::move(display);
}

void ServiceQuery::report_tls_problem(const HttpResult& r) {
  if (r.tls == TlsProblem::None) return;
  const TlsProblem tls = r.tls;
  const QString reason = r.error;
  const QString kind = query_kind;
  // Told even when a newer query has started: it says why this one failed.
  post(
      [tls, reason, kind] {
        if (!tls_problem_display()) return;
        const QString what = kind == QLatin1String("premium")   ? msg(Msg::CheckPremium)
                             : kind == QLatin1String("trovian") ? msg(Msg::CheckTrovian)
                                                                : msg(Msg::CheckServer);
        tls_problem_display()(tls_problem_text(tls), request_failure_note(what, tls, reason));
      },
      false);
}

void ServiceQuery::check_premium() {
  if (!settings_.settings.account.premium) {
    post([user = settings_.settings.account.username] {
      apply_premium_outcome(PremiumResult::NoResult, true, user);
    });
    return;
  }
  PremiumResult result = PremiumResult::NoResult;
  try {
    HttpClient http(settings_, limits);
    http.set_stop_check([] { return queries_ending.load(); });
    const HttpResult r = http.get(premium_check_url(settings_.settings.service.site,
                                                    settings_.settings.account.username,
                                                    settings_.settings.account.password));
    if (!r.ok) return report_tls_problem(r);
    result = premium_result_of(r.body, unix_now());
  } catch (const std::exception&) {
    return;
  }
  if (result == PremiumResult::NoResult) return;
  post([result, user = settings_.settings.account.username] {
    apply_premium_outcome(result, false, user);
  });
}

void ServiceQuery::check_trovian() {
  if (!settings_.settings.account.trovians) {
    post([user = settings_.settings.account.username] { apply_trovian_outcome({}, true, user); });
    return;
  }
  TrovianOutcome outcome;
  try {
    HttpClient http(settings_, limits);
    http.set_stop_check([] { return queries_ending.load(); });
    const HttpResult r = http.get(trovian_check_url(settings_.settings.service.site,
                                                    settings_.settings.account.username,
                                                    settings_.settings.account.password));
    if (!r.ok) return report_tls_problem(r);
    outcome = trovian_outcome_of(r.body);
  } catch (const std::exception&) {
    return;
  }
  post([outcome, user = settings_.settings.account.username] {
    apply_trovian_outcome(outcome, false, user);
  });
}

void ServiceQuery::download_update_program() {
  const UpdateDownload result = download_update(settings_, download_url, download_folder, limits);
  auto ready = update_ready;
  auto failed = update_failed;
  post([=] {
    if (result.ok) {
      if (ready) ready(result.path);
    } else if (failed) {
      failed(result.reason);
    }
  });
}

void ServiceQuery::server_information() {
  if (!settings_.settings.general.auto_upload && !settings_.settings.general.check_update) return;
  QString server, version;
  bool have_server = false, have_version = false;
  try {
    HttpClient http(settings_, limits);
    http.set_stop_check([] { return queries_ending.load(); });
    const HttpResult r = http.get(server_info_url(settings_.settings.service.site));
    report_tls_problem(r);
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
      true, false);
}

namespace {
int g_account_checks_running = 0;

std::function<void()>& account_check_ended_hook() {
  static std::function<void()> ended;
  return ended;
}
}  // namespace

int account_checks_running() { return g_account_checks_running; }

void set_account_check_ended(std::function<void()> ended) {
  account_check_ended_hook() = std::move(ended);
}

void start_service_query(const QString& kind, const Settings& settings, QObject* context,
                         ServiceQuery::AfterServerInfo after_server_info) {
  auto* thread = new ServiceQuery(QString(kind), settings, context, std::move(after_server_info));
  if (kind == QLatin1String("premium") || kind == QLatin1String("trovian")) {
    // Between here and the result the upload engine sees no account state.
    account_state().login_state.clear();
    ++g_account_checks_running;
    // Queued behind the outcome the thread posted, and handed to the same
    // dispatcher, so the outcome is in place when this runs even when it had
    // to wait for a box to close.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [] {
      std::function<void()> ended = [] {
        --g_account_checks_running;
        if (account_check_ended_hook()) account_check_ended_hook()();
      };
      if (result_dispatcher())
        result_dispatcher()(std::move(ended));
      else
        ended();
    });
  }
  thread->start();
}

QString version_from_field(const QString& field) {
  QString v = field;
  v.remove(QChar('V'), Qt::CaseInsensitive);
  v.replace(QChar('.'), QChar(','));
  return v;
}
