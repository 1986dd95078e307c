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

  // `context` lives on the main thread; every result is applied there. The
  // settings in force are copied now, on the creating thread. A new account check
  // (premium or Trovian) supersedes every older one, a new server-information
  // query every older query: the answers of superseded ones are dropped.
  ServiceQuery(const QString& kind, const Settings& settings, QObject* context,
               AfterServerInfo after_server_info);
  ~ServiceQuery() override;

  QString query_kind;
  // Time and size limits of this thread's requests (tests shorten them).
  HttpLimits limits;

  // Kind "GU" (service/update.h), set before start(): where the update
  // program comes from and the folder it is written to; then, on the main
  // thread, exactly one of the two: the verified file's path, or why the
  // download was not started.
  QString download_url;
  QString download_folder;
  std::function<void(const QString& path)> update_ready;
  std::function<void(const QString& reason)> update_failed;

 protected:
  void run() override;

 private:
  void server_information();
  // The account checks: the request on this thread, the outcome applied on
  // the main thread (service/account_check.h). A failed request ends the
  // check without any effect.
  void check_premium();
  void check_trovian();
  void download_update_program();
  // Hands a TLS problem of a request to the main thread's display.
  void report_tls_problem(const HttpResult& r);

  SettingsSnapshot settings_;
  // Set on the creating (main) thread; copied by the worker when it posts.
  QPointer<QObject> context_;
  // Posts `fn` to the main thread; with `latest_only` it runs there only if
  // no newer query of this thread's family was started meanwhile. A result
  // that may ask goes through the result dispatcher (it waits for a free
  // moment); one that asks nothing (`may_ask` false) applies at once.
  template <class F>
  void post(F&& fn, bool latest_only = true, bool may_ask = true);
  AfterServerInfo after_server_info_;
  int family_ = 0;          // 0: none (update download), 1: account checks, 2: server information
  quint64 generation_ = 0;  // this query's number within its family
  std::atomic<long> thread_id_{0};  // the system's id of the thread, once it runs
  friend void end_service_queries();
};

// Starts one query of `kind`: empty = server information (upload server
// number and newest version), then `after_server_info` on the main thread
// (unless a newer query superseded this one);
// "premium" or "trovian" = the account check of that kind, which empties
// the login state at once and writes its outcome when the reply is in.
// A connection setting that cannot be used throws before anything starts.
// Where a query's result is applied on the main thread. By default it runs as
// soon as it arrives; the window has it wait until no message box is open,
// since a result may ask a question of its own.
void set_result_dispatcher(std::function<void(std::function<void()>)> dispatch);

// Where a check that could not make its secure connection is told (main
// thread): the problem's text for the status panel and the line for the debug
// memo. Other failed checks stay silent; they are tried again.
void set_secure_connection_problem_display(
    std::function<void(const QString& panel, const QString& note)> display);

// Starts a query of `kind` with a copy of `settings`.
void start_service_query(const QString& kind, const Settings& settings, QObject* context,
                         ServiceQuery::AfterServerInfo after_server_info = {});

// Account checks started by start_service_query that have not ended yet
// (main thread).
int account_checks_running();
// Runs on the main thread each time one of them has ended, after its
// outcome (when it had one) was applied.
void set_account_check_ended(std::function<void()> ended);

// Before the program ends (main thread, its event loop over): every query
// still at work stops at its next step, and each thread is joined. No
// result is applied any more.
void end_service_queries();

// "V1.3" -> "1,3": every V removed (either case), "." becomes ",".
QString version_from_field(const QString& field);
