/*
 * Builds the request URLs for the two account checks and turns the raw reply bytes into one
 * AccountAnswer. A premium reply goes through premium_result_of(), which needs the current time
 * from unix_now(); a Trovian reply goes through trovian_outcome_of(), which relies on
 * split_delimited(). The matching answer_of() overload then reduces either result to the form that
 * AccountChecks::apply() acts on. The functions share no changing state, so the check thread can
 * call them without locking.
 */
#include "checks/account_check.h"

#include <cmath>

#include "engine/http_client.h"
#include "settings/service_hosts.h"
#include "text/language.h"

namespace {

// NUL is left out on purpose: split_delimited() reads NUL past the end of its text, and its
// skipping loops would never stop if NUL counted as a blank.
bool is_control_or_blank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

}  // namespace

QString panel_logged_in(const QString& user) {
  return QStringLiteral("Logged in [") + user + QStringLiteral("]");
}

// ---- request texts ----

QString url_encode(const QString& text) {
  static const char hex[] = "0123456789ABCDEF";
  QString out;
  for (const char ch : service_text_bytes(text)) {
    // Where char is signed, a byte such as 0xE4 would be negative and the shift below would index
    // outside the hex table.
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '*' || b == '@' || b == '.' ||
        b == '_' || b == '-') {
      out += QChar(b);
    } else if (b == ' ') {
      out += QChar('+');
    } else {
      out += QChar('%');
      // The high half comes first: '1' is 0x31 and becomes "%31".
      out += QChar(hex[b >> 4]);
      out += QChar(hex[b & 0x0F]);
    }
  }
  return out;
}

QString premium_check_url(const QString& site, const QString& user, const QString& password) {
  return service_origin(site) + "/cgi-bin/premium.cgi?accountid=" + url_encode(user) +
         "&password=" + url_encode(password) + "&ru=1";
}

QString trovian_check_url(const QString& site, const QString& user, const QString& password) {
  return service_origin(site) + "/cgi-bin/trovianszone.cgi?username2id=" + url_encode(user) +
         "&password=" + url_encode(password) + "&ru=1";
}

// ---- clock ----

qint64 unix_time_of(const QDate& date, const QTime& time) {
  // Computed the way the service's expiry times were always compared: as a
  // day count with the time of day as a fraction, in floating point.
  const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(date)) +
                      static_cast<double>(time.msecsSinceStartOfDay()) / 86400000.0;
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  return static_cast<qint64>(std::nearbyint((days - 25569.0) * 86400.0));
}

qint64 unix_now() {
  // The clock is read once, so date and time belong to the same moment even around midnight.
  const QDateTime now = QDateTime::currentDateTime();
  return unix_time_of(now.date(), now.time());
}

// ---- reading the replies ----

const QByteArray too_many_passwords_reply = QByteArrayLiteral(
    "Zu viele falsche Passw\xF6rter von deiner IP-Adresse! Bitte in einer Stunde nochmal "
    "versuchen.");

PremiumResult premium_result_of(const QByteArray& reply, qint64 now) {
  if (reply.contains("ERROR=Account not found.")) return PremiumResult::NotFound;
  if (reply.contains("ERROR=Wrong password.")) return PremiumResult::WrongPassword;
  if (reply.contains(too_many_passwords_reply)) return PremiumResult::TooManyPasswords;

  // Without a line break the whole reply counts as the first line.
  qsizetype end = reply.size();
  for (qsizetype i = 0; i < reply.size(); ++i) {
    if (reply[i] == '\r' || reply[i] == '\n') {
      end = i;
      break;
    }
  }
  const QByteArray first_line = reply.left(end).trimmed();
  bool ok = false;
  const qint64 expiry = first_line.toLongLong(&ok, 10);
  // An empty first line or an HTML page ends here, and answer_of() turns it into None, which
  // leaves the account state untouched.
  if (!ok) return PremiumResult::NoResult;
  return expiry < now ? PremiumResult::Expired : PremiumResult::Valid;
}

// With '=' as delimiter, "a==b=" gives "a", "", "b" and "".
QStringList split_delimited(const QString& text, QChar delimiter) {
  QStringList items;
  const qsizetype n = text.size();
  qsizetype p = 0;
  // A NUL ends the text, as it always did for this rule.
  const auto at = [&](qsizetype i) { return i < n ? text[i] : QChar(0); };
  while (is_control_or_blank(at(p))) ++p;
  while (at(p) != QChar(0)) {
    QString item;
    if (at(p) == QChar('"')) {
      ++p;
      // A quoted item may hold blanks and delimiters; without a closing quote it runs to the end
      // of the text.
      while (at(p) != QChar(0)) {
        if (at(p) == QChar('"')) {
          if (at(p + 1) == QChar('"')) {
            item += QChar('"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += at(p++);
      }
    } else {
      const qsizetype start = p;
      while (at(p).unicode() > 32 && at(p) != delimiter) ++p;
      item = text.mid(start, p - start);
    }
    items << item;
    while (is_control_or_blank(at(p))) ++p;
    if (at(p) == delimiter) {
      // Only a delimiter that is the very last character adds the empty item; "a= " gives just
      // "a".
      if (at(p + 1) == QChar(0)) items << QString();
      // The delimiter must be consumed here, or the outer loop would add empty items at the same
      // position forever.
      do {
        ++p;
      } while (is_control_or_blank(at(p)));
    }
  }
  return items;
}

TrovianOutcome trovian_outcome_of(const QByteArray& reply) {
  TrovianOutcome out;
  if (reply.contains("NOTFOUND")) out.state = TrovianOutcome::NotFound;
  if (reply.contains("WRONGPW")) out.state = TrovianOutcome::WrongPassword;
  // Latin-1 maps each byte to one character, so no reply fails to decode. "a=b=c=123" yields the
  // id "123", "a=b=c=12x" none.
  const QStringList items = split_delimited(QString::fromLatin1(reply), QChar('='));
  // The id goes into every upload of the account: only digits make one.
  if (items.size() >= 4 && !items[3].isEmpty()) {
    bool digits = true;
    for (const QChar c : items[3]) digits = digits && c >= '0' && c <= '9';
    if (digits) out.member_id = items[3];
  }
  return out;
}

// ---- what a check found ----

AccountAnswer answer_of(PremiumResult result) {
  AccountAnswer a;
  switch (result) {
    case PremiumResult::NoResult:
      // The kind stays None, so the check ends as a failed request does.
      break;
    case PremiumResult::NotFound:
      a = {AccountAnswer::Refused, Msg::PremiumNotFound, std::nullopt};
      break;
    case PremiumResult::WrongPassword:
      a = {AccountAnswer::Refused, Msg::PremiumWrongPassword, std::nullopt};
      break;
    case PremiumResult::TooManyPasswords:
      a = {AccountAnswer::Refused, Msg::TooManyWrongPasswords, std::nullopt};
      break;
    case PremiumResult::Expired:
      // The refusal keeps its default value, which apply() reads only for Refused.
      a.kind = AccountAnswer::Expired;
      break;
    case PremiumResult::Valid:
      a.kind = AccountAnswer::Valid;
      break;
  }
  return a;
}

AccountAnswer answer_of(const TrovianOutcome& outcome) {
  // An accepted account comes with its numeric id. A page that merely
  // answered (a network's login page, say) is no answer.
  if (outcome.state == TrovianOutcome::Valid && !outcome.member_id) return {};
  AccountAnswer a;
  // Copied whatever the state, so a refusal that does carry an id still replaces the stored one.
  a.member_id = outcome.member_id;
  switch (outcome.state) {
    case TrovianOutcome::NotFound:
      a.kind = AccountAnswer::Refused;
      a.refusal = Msg::TrovianNotFound;
      break;
    case TrovianOutcome::WrongPassword:
      a.kind = AccountAnswer::Refused;
      a.refusal = Msg::TrovianWrongPassword;
      break;
    case TrovianOutcome::Valid:
      a.kind = AccountAnswer::Valid;
      break;
  }
  return a;
}
