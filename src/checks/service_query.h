// Short-lived check threads: one query each, on its own thread. Results are
// handed to the main thread; nobody waits for the thread while the program
// runs, and end_service_queries() joins them all before it ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>

#include "engine/http_client.h"
#include "settings/settings_snapshot.h"
#include "text/language.h"

// What a server-information reply named: the upload server (empty when
// none) and the newest version ("1,3"; none when the reply lacks the field).
struct ServerInfo {
  QString server;
  std::optional<QString> version;
};

class ServiceQuery : public QThread {
  Q_OBJECT
 public:
  // Called after a server-information query on the main thread, as soon as
  // the reply is in (an open box does not hold it up), with what the reply
  // named. What it asks must wait its turn itself.
  using AfterServerInfo = std::function<void(const ServerInfo& info)>;
  // A caller's own request, run on the thread; it hands its results to the
  // main thread with post().
  using Job = std::function<void(ServiceQuery& query)>;

  // `context` lives on the main thread; every result is applied there, and
  // none once it is gone. The settings in force are copied now, on the
  // creating thread. A connection setting that cannot be used throws here.
  // The server information (a newer query supersedes every older one: the
  // answers of superseded ones are dropped); `kind` is empty.
  ServiceQuery(const QString& kind, const Settings& settings, QObject* context,
               AfterServerInfo after_server_info);
  ServiceQuery(const Settings& settings, QObject* context, Job job);
  ~ServiceQuery() override;

  QString query_kind;
  // Time and size limits of this thread's requests (tests shorten them).
  HttpLimits limits;
  const SettingsSnapshot& settings() const { return settings_; }

  // Where a result that may ask is applied on the main thread; without one
  // it applies as soon as it arrives. Set before start().
  std::function<void(std::function<void()>)> dispatch;
  // Where a request that could not make its secure connection is told (main
  // thread): the problem's text for the status panel and the line for the
  // debug memo. Other failed requests stay silent; they are tried again.
  std::function<void(const QString& panel, const QString& note)> tls_problem;

  // From the thread: runs `fn` on the main thread while the context lives,
  // through `dispatch` unless `may_ask` is false.
  void post(std::function<void()> fn, bool may_ask = true);
  // From the thread: hands a TLS problem of the request `what` to tls_problem.
  void report_tls_problem(const HttpResult& r, Msg what);
  // The program is ending: a request stops at its next step.
  static bool ending();

 protected:
  void run() override;

 private:
  void server_information();
  void post_result(std::function<void()> fn, bool may_ask, bool latest_only);

  SettingsSnapshot settings_;
  // Set on the creating (main) thread; copied by the worker when it posts.
  QPointer<QObject> context_;
  AfterServerInfo after_server_info_;
  Job job_;
  bool latest_only_ = false;  // a server-information query: superseded by newer ones
  quint64 generation_ = 0;    // this query's number among them
  std::atomic<long> thread_id_{0};  // the system's id of the thread, once it runs
  friend void end_service_queries();
};

// Starts a server-information query (upload server number and newest
// version) with a copy of `settings`, then `after_server_info` on the main
// thread (unless a newer query superseded this one). A connection setting
// that cannot be used throws before anything starts.
void start_server_query(const Settings& settings, QObject* context,
                        ServiceQuery::AfterServerInfo after_server_info,
                        std::function<void(std::function<void()>)> dispatch = {},
                        std::function<void(const QString&, const QString&)> tls_problem = {});

// Before the program ends (main thread, its event loop over): every query
// still at work stops at its next step, and each thread is joined. No
// result is applied any more.
void end_service_queries();

// "V1.3" -> "1,3": every V removed (either case), "." becomes ",".
QString version_from_field(const QString& field);
