// Account verification: the rules that read the service's replies to the two
// account checks (premium and Trovian). The checks themselves (their threads,
// the state they write, what they tell) are AccountChecks (account_checks.h).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

#include "text/language.h"

// Texts of the account panel that belong to the account (not localised).
inline const QString panel_free_user = QStringLiteral("Free User");
inline const QString panel_try_login = QStringLiteral("Try to login ..");
QString panel_logged_in(const QString& user);  // "Logged in [" + user + "]"

// ---- request texts ----

// Byte by byte over service_text_bytes(text): Latin-1 ("\u00e4" is %E4), or
// UTF-8 for a text holding a character beyond Latin-1. A-Z, a-z and * @ . _ - stay, a blank becomes
// '+', every other byte (digits too) becomes %XX with upper-case hex digits. "abc 123" ->
// "abc+%31%32%33".
QString url_encode(const QString& text);

// The two check addresses. The user name (and the Trovian password) are
// encoded as well as the premium password: a raw '&', '#' or '=' in them
// would otherwise change the query the service sees. The service decodes
// standard percent-encoding, so a plain name arrives unchanged.
QString premium_check_url(const QString& site, const QString& user, const QString& password);
QString trovian_check_url(const QString& site, const QString& user, const QString& password);

// ---- clock ----

// A local date and time taken as seconds since 1970-01-01 00:00:00 without any
// time-zone conversion: (days since 1899-12-30 with the time as a fraction,
// minus 25569) * 86400, rounded to the nearest whole number, halves to even.
qint64 unix_time_of(const QDate& date, const QTime& time);
// unix_time_of() for the current local date and time.
qint64 unix_now();

// ---- reading the replies ----

enum class PremiumResult {
  NoResult,          // no error text and no expiry number: treated as a failed request
  NotFound,          // "ERROR=Account not found."
  WrongPassword,     // "ERROR=Wrong password."
  TooManyPasswords,  // the service's own (German, Latin-1) lock-out text
  Expired,           // expiry time before `now`
  Valid,
};

// The service's lock-out text, as the Latin-1 bytes it sends.
extern const QByteArray too_many_passwords_reply;

// The first test that matches decides: the three error texts (substring,
// case-sensitive, on the raw bytes), then the first line as a decimal expiry
// time; an expiry equal to `now` is not expired.
PremiumResult premium_result_of(const QByteArray& reply, qint64 now);

// Splits `text` into items at `delimiter` the way the account reply is read:
// leading characters 1..32 are skipped; an item ends at the delimiter or a
// character 1..32; a quoted item runs to its closing quote ("" stands for
// one quote); blanks after an item and one delimiter after them are skipped;
// two delimiters in a row give an empty item, a delimiter at the very end an
// empty last item.
QStringList split_delimited(const QString& text, QChar delimiter);

struct TrovianOutcome {
  enum State { Valid, NotFound, WrongPassword } state = Valid;
  std::optional<QString> member_id;  // the fourth item, when the reply has one of digits
};

// "NOTFOUND" and "WRONGPW" are both looked for; when both occur the wrong
// password stands. The member id is the fourth "="-separated item, taken
// only when it is all digits.
TrovianOutcome trovian_outcome_of(const QByteArray& reply);

// ---- what a check found ----

// The answer of either kind of check, as the main thread applies it.
struct AccountAnswer {
  enum Kind {
    None,     // no usable answer: nothing changes, as after a failed request
    Skipped,  // the kind's setting was off: the state is emptied
    Valid,
    Expired,  // a premium account past its expiry time
    Refused,  // `refusal` says why
  } kind = None;
  Msg refusal = Msg::PremiumNotFound;
  // The Trovian account's id when the reply carried one.
  std::optional<QString> member_id;
};
AccountAnswer answer_of(PremiumResult result);
// A Trovian Valid without a member id is no answer.
AccountAnswer answer_of(const TrovianOutcome& outcome);
