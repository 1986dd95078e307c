// The account checks of one program: the window and the command-line
// uploader each hold one. It starts a check of the chosen account on a
// thread of its own, keeps what the checks found (the run control reads it)
// and tells what happens through its signals.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "engine/account_state.h"
#include "engine/http_client.h"
#include "checks/account_check.h"

struct Settings;

enum class AccountKind { Premium, Trovian };

class AccountChecks : public QObject, public AccountSource {
  Q_OBJECT
 public:
  // `settings`: the settings in force, owned by the caller and outliving
  // the checks; each check copies them when it starts.
  explicit AccountChecks(const Settings& settings, QObject* parent = nullptr);

  const AccountState& state() const override { return state_; }
  // The checks write it; a change of the chosen account empties its login state.
  AccountState& state() { return state_; }
  bool check_running() const override { return running_ > 0; }
  // Checks started that have not ended yet.
  int running() const { return running_; }
  // Starts a check of the chosen kind (premium when both are on); false
  // when no kind is chosen, or, with `needs_credentials`, no name or no
  // password is set.
  bool start_check() override;
  void set_needs_credentials(bool needs) { needs_credentials_ = needs; }
  // Starts a check of `kind`: the login state is emptied at once (the run
  // sees no account state until the answer), the outcome written when the
  // reply is in. A newer check supersedes every older one of either kind.
  // A connection setting that cannot be used throws before anything starts.
  void start(AccountKind kind);

  // Where an answer is applied on the main thread. By default it applies as
  // soon as it arrives; the window has it wait until no message box is open,
  // since an answer may ask a question of its own.
  void set_result_dispatcher(std::function<void(std::function<void()>)> dispatch) {
    dispatch_ = std::move(dispatch);
  }
  // Time and size limits of the checks' requests (tests shorten them).
  HttpLimits limits;

  // Writes what a check of the account `user` found, in order: the login
  // state and the member id, then refused() or the expiry question, then
  // result(). A Skipped answer only empties the login state and shows it;
  // None changes nothing.
  void apply(const AccountAnswer& answer, const QString& user);
  // The account panel: "Logged in [user]" when the login state is "VALiD",
  // else the login state as it stands.
  QString panel_text(const QString& user) const;

 signals:
  // A check started; the login state is empty until it answers.
  void checking();
  // The check found the premium account expired: the receiver sets
  // `*upload_anyway` for Yes (connected directly; without a receiver the
  // answer is No). The flag is only ever set, never cleared, by an answer.
  void expiry_question(bool* upload_anyway);
  // The check refused the account: a run waiting to start on its own no
  // longer does.
  void refused();
  // The account panel's text after an answer.
  void result(const QString& panel_text);
  // A check ended, with or without an answer, after its outcome was applied.
  void ended();
  // A check could not make its secure connection: the problem's text for
  // the status panel and the line for the debug memo. Other failed checks
  // stay silent; they are tried again.
  void secure_connection_problem(const QString& panel, const QString& note);

 private:
  std::optional<AccountKind> chosen_kind() const;
  void dispatch(std::function<void()> apply);

  const Settings& settings_;
  AccountState state_;
  int running_ = 0;
  quint64 latest_ = 0;  // the newest check's number: older answers are dropped
  bool needs_credentials_ = false;
  std::function<void(std::function<void()>)> dispatch_;
};
