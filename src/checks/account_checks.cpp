#include "checks/account_checks.h"

#include "engine/service_calls.h"
#include "checks/service_query.h"
#include "settings/settings.h"
#include "text/language.h"

AccountChecks::AccountChecks(const Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

std::optional<AccountKind> AccountChecks::chosen_kind() const {
  std::optional<AccountKind> kind;
  if (settings_.account.premium)
    kind = AccountKind::Premium;
  else if (settings_.account.trovians)
    kind = AccountKind::Trovian;
  if (needs_credentials_ &&
      (settings_.account.username.isEmpty() || settings_.account.password.isEmpty()))
    kind.reset();
  return kind;
}

bool AccountChecks::start_check() {
  const std::optional<AccountKind> kind = chosen_kind();
  if (!kind) return false;
  start(*kind);
  return true;
}

void AccountChecks::dispatch(std::function<void()> apply) {
  if (dispatch_)
    dispatch_(std::move(apply));
  else
    apply();
}

void AccountChecks::start(AccountKind kind) {
  const quint64 generation = latest_ + 1;
  AccountChecks* self = this;
  // On the check's thread: the request and the reading of the reply; what
  // it found is applied here, on the main thread, unless a newer check
  // started meanwhile. A failed request ends the check without any effect.
  auto job = [self, kind, generation](ServiceQuery& query) {
    const Settings& s = query.settings().settings;
    const QString user = s.account.username;
    AccountAnswer answer;
    if (!(kind == AccountKind::Premium ? bool(s.account.premium) : bool(s.account.trovians))) {
      answer.kind = AccountAnswer::Skipped;
    } else {
      try {
        HttpClient http(query.settings(), query.limits);
        http.set_stop_check([] { return ServiceQuery::ending(); });
        const QString url = kind == AccountKind::Premium
                                ? premium_check_url(s.service.site, user, s.account.password)
                                : trovian_check_url(s.service.site, user, s.account.password);
        const HttpResult r = http.get(url);
        if (!r.ok)
          return query.report_tls_problem(
              r, kind == AccountKind::Premium ? Msg::CheckPremium : Msg::CheckTrovian);
        answer = kind == AccountKind::Premium ? answer_of(premium_result_of(r.body, unix_now()))
                                              : answer_of(trovian_outcome_of(r.body));
      } catch (const std::exception&) {
        return;
      }
      if (answer.kind == AccountAnswer::None) return;
    }
    query.post([self, generation, answer, user] {
      if (self->latest_ == generation) self->apply(answer, user);
    });
  };
  auto* query = new ServiceQuery(settings_, this, std::move(job));
  latest_ = generation;
  query->limits = limits;
  query->dispatch = dispatch_;
  query->tls_problem = [self](const QString& panel, const QString& note) {
    emit self->secure_connection_problem(panel, note);
  };
  // Between here and the answer the upload engine sees no account state.
  state_.login_state.clear();
  ++running_;
  emit checking();
  // Queued behind the outcome the thread posted, and handed to the same
  // dispatcher, so the outcome is in place when this runs even when it had
  // to wait for a box to close.
  connect(query, &QThread::finished, this, [this] {
    dispatch([this] {
      --running_;
      emit ended();
    });
  });
  query->start();
}

QString AccountChecks::panel_text(const QString& user) const {
  return state_.login_state == QLatin1String("VALiD") ? panel_logged_in(user)
                                                       : state_.login_state;
}

void AccountChecks::apply(const AccountAnswer& answer, const QString& user) {
  switch (answer.kind) {
    case AccountAnswer::None:
      return;
    case AccountAnswer::Skipped:
      state_.login_state.clear();
      emit result(panel_text(user));
      return;
    case AccountAnswer::Refused:
      state_.login_state = msg(answer.refusal);
      break;
    case AccountAnswer::Expired:
      state_.login_state = msg(Msg::PremiumExpired);
      break;
    case AccountAnswer::Valid:
      state_.login_state = QStringLiteral("VALiD");
      break;
  }
  // The service answers a refusal with the bare word, which carries no id;
  // the id keeps its last value then.
  if (answer.member_id) state_.member_id = *answer.member_id;
  if (answer.kind == AccountAnswer::Refused) emit refused();
  if (answer.kind == AccountAnswer::Expired) {
    // Answered before the panel shows the state.
    bool upload_anyway = false;
    emit expiry_question(&upload_anyway);
    if (upload_anyway) state_.upload_though_expired = true;
  }
  emit result(panel_text(user));
}
