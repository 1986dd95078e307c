/*
 * Turns settings and account state into what an upload sends, and the service's replies into
 * links, server names, waiting times or a reason for refusal. The server query's reply goes
 * through split_reply_fields and upload_server_from_reply into upload_url_for; the upload's own
 * reply is judged by upload_reply_problem and read by parse_upload_reply. account_gate and
 * upload_form_parts read the same account state, one to decide whether to send, the other which
 * fields go along. The functions keep no state between calls, apart from constant tables and
 * patterns built once.
 */
#include "engine/service_calls.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>

#include "settings/program_constants.h"
#include "settings/service_hosts.h"
#include "text/language.h"

std::optional<Network> chosen_network(const Stored<int>& setting) {
  // The range check must come before the cast: 0..3 are exactly the enumerators of Network, so 2
  // gives Tl while 4 or -1 gives nothing.
  if (!setting.readable() || setting < 0 || setting > 3) return std::nullopt;
  return static_cast<Network>(setting.value());
}

QString carrier_code(std::optional<Network> network, const QString& current) {
  if (!network) return current;
  switch (*network) {
    case Network::Cg:
      return QStringLiteral("cg");
    case Network::L3:
      return QStringLiteral("l3");
    case Network::Tl:
      return QStringLiteral("tl");
    case Network::Tl2:
      return QStringLiteral("tl2");
  }
  return current;
}

namespace {
// NUL is left out on purpose of the range: split_reply_fields ends at a NUL, and skipping it as a
// blank would read on past that end.
bool blank(QChar c) { return c.unicode() >= 1 && c.unicode() <= ' '; }
}  // namespace

// Each round reads one field, then at most one comma with the blanks around it. For "a,,b" the
// second round starts on a comma, so its field is empty, and the third reads b. Blanks alone also
// part fields: "a b" gives two.
QStringList split_reply_fields(const QString& text) {
  QStringList fields;
  const qsizetype n = text.size();
  qsizetype i = 0;
  auto skip_blanks = [&] {
    while (i < n && blank(text[i])) ++i;
  };
  skip_blanks();
  while (i < n && text[i] != QChar(0)) {
    QString field;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // A doubled quote is one quote of the content; a single one closes the field. A field
          // whose closing quote is missing runs to the end of the text.
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && text[i].unicode() > ' ' && text[i] != ',') ++i;
      field = text.mid(start, i - start);
    }
    fields << field;
    skip_blanks();
    if (i < n && text[i] == ',') {
      // The loop ends with the text, so the empty field after a final comma has to be added here:
      // "a," gives "a" and an empty one.
      if (i + 1 == n) fields << QString();
      ++i;
      skip_blanks();
    }
  }
  return fields;
}

QString server_info_url(const QString& service_site) {
  return service_origin(service_site) + "/cgi-bin/upload.cgi?intsysdata=1";
}

QString upload_server_from_reply(const QString& reply) {
  const QStringList fields = split_reply_fields(reply);
  if (fields.isEmpty()) return {};
  const QString& server = fields.first();
  if (server.isEmpty()) return {};
  for (QChar c : server) {
    // Compared with ASCII ranges, since QChar's own letter test would also accept letters of other
    // scripts. "www12-a" passes; a '.', '/', ':' or '@' makes the whole name count as none.
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!plain) return {};
  }
  return server;
}

QString upload_url_for(const QString& host_template, const QString& server,
                       const QString& carrier) {
  QString host = host_template;
  host.replace("{server}", server);
  // Runs over the server name just filled in as well; one from upload_server_from_reply holds no
  // braces, so only the template's own {carrier} can match.
  host.replace("{carrier}", carrier);
  return service_origin(host) + "/cgi-bin/upload.cgi";
}

QString link_without_extension(const QString& link) {
  const qsizetype scheme_end = link.indexOf(QLatin1String("://"));
  const qsizetype slash = link.lastIndexOf('/');
  // No path after the host: nothing that could be a file name.
  if (scheme_end < 0 || slash < scheme_end + 3) return link;
  const QString segment = link.mid(slash + 1);
  if (segment.contains('?') || segment.contains('#')) return link;
  const qsizetype dot = segment.lastIndexOf('.');
  if (dot < 0) return link;
  return link.left(link.size() - (segment.size() - dot));
}

UploadReply parse_upload_reply(const QStringList& lines, const QString& previous_delete_link) {
  UploadReply r;
  r.delete_link = previous_delete_link;
  if (lines.isEmpty()) return r;
  if (lines[0].contains("forbiddenfiles=1")) {
    r.forbidden = true;
    // The text's full stops go, as its "extension" always took them.
    r.download_link = forbidden_download_shown();
    r.delete_link = forbidden_delete_text;
  } else if (lines[0].contains("savedfiles=1")) {
    // Set before the line count is checked, so saved alone does not prove that there are links: a
    // reply of two lines gives saved with an empty download link.
    r.saved = true;
    // A reply that promises links but lacks the lines yields none.
    if (lines.size() < 3) return r;
    r.download_link = link_without_extension(lines[1]);
    r.delete_link = lines[2];
  }
  return r;
}

bool is_web_link(const QString& text) {
  for (const QString& scheme : {QStringLiteral("http://"), QStringLiteral("https://")})
    if (text.startsWith(scheme, Qt::CaseInsensitive) && text.size() > scheme.size()) return true;
  return false;
}

bool is_upload_link(const QString& text) {
  if (!is_web_link(text)) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u <= 0x20 || (u >= 0x7F && u <= 0x9F) || u == '|' || c.isSpace()) return false;
  }
  const QUrl url(text);
  return url.isValid() && !url.host().isEmpty();
}

namespace {

// A piece of a reply as the error display may show it: no control character
// of the reply reaches a terminal or the memo.
QString shown_reply_text(const QString& text) {
  // Cut to 200 characters first, so a whole web page sent as a reply does not fill the display.
  // Control characters are replaced one for one, which keeps the length.
  QString shown = text.left(200);
  for (QChar& c : shown)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) c = QChar(0xFFFD);
  return shown;
}

}  // namespace

// The order of the tests matches parse_upload_reply: the forbidden mark first, then the saved
// mark, then the lines. The links are judged as the service sent them, before the extension is
// taken off. Lines after the third are not looked at.
QString upload_reply_problem(const QString& reply) {
  QStringList lines = reply.split(QChar('\n'));
  for (QString& line : lines)
    if (line.endsWith(QChar('\r'))) line.chop(1);
  const QString first = lines.value(0);
  if (first.contains("forbiddenfiles=1")) return {};
  if (!first.contains("savedfiles=1"))
    return "The service's reply carries no links: " + shown_reply_text(first);
  if (lines.size() < 3) return QStringLiteral("The service's reply lacks its link lines.");
  if (!is_upload_link(lines[1]))
    return "The service's reply carries no usable download link: " + shown_reply_text(lines[1]);
  if (!is_upload_link(lines[2]))
    return "The service's reply carries no usable delete link: " + shown_reply_text(lines[2]);
  return {};
}

QString without_secret(const QString& text, const QString& secret) {
  // Needed because QString::replace with an empty search text would put the stars between all the
  // characters.
  if (secret.isEmpty()) return text;
  const QByteArray bytes = service_text_bytes(secret);
  const QByteArray percent = QUrl::toPercentEncoding(bytes);
  // The check's own rule: digits and '~' encoded, '*' and '@' kept, a blank as '+'.
  QByteArray query = QUrl::toPercentEncoding(bytes, "*@", "0123456789~");
  // toPercentEncoding writes a blank as %20, the query as '+'. For the secret "a 1" the forms are
  // "a 1", "a%201" and "a+%31", the digit being encoded in the last one only.
  query.replace("%20", "+");
  QString out = text;
  for (const QString& form :
       {secret, QString::fromLatin1(percent), QString::fromLatin1(query),
        QString::fromLatin1(percent).toLower(), QString::fromLatin1(query).toLower()})
    out.replace(form, QStringLiteral("***"), Qt::CaseSensitive);
  return out;
}

// The switch has no default: a problem value without a case gives an empty text, which
// request_failure_note would then put before the bracketed reason.
QString tls_problem_text(TlsProblem problem) {
  switch (problem) {
    case TlsProblem::None:
      break;
    case TlsProblem::Untrusted:
      return msg(Msg::TlsUntrusted);
    case TlsProblem::WrongHost:
      return msg(Msg::TlsWrongHost);
    case TlsProblem::Expired:
      return msg(Msg::TlsExpired);
    case TlsProblem::Handshake:
      return msg(Msg::TlsHandshake);
    case TlsProblem::CaFile:
      return msg(Msg::TlsCafile);
    case TlsProblem::Downgrade:
      return msg(Msg::TlsDowngrade);
  }
  return {};
}

QString request_failure_note(const QString& what, TlsProblem problem, const QString& reason) {
  if (problem == TlsProblem::None) return what + ": " + reason;
  return what + ": " + tls_problem_text(problem) + " (" + reason + ")";
}

// A kind of account counts as in use only with both name and password filled in; a ticked box
// without them leaves the gate open. With both kinds in use each must pass: upload_though_expired
// excuses the premium one, but a state other than "VALiD" still refuses for the other.
AccountGate account_gate(const SettingsSnapshot& s, const AccountState& a) {
  const bool credentials =
      !s.settings.account.username.isEmpty() && !s.settings.account.password.isEmpty();
  const bool premium = s.settings.account.premium && credentials;
  const bool trovian = s.settings.account.trovians && credentials;
  if (!premium && !trovian) return AccountGate::Open;
  // Only a check that got an answer fills the state: empty means the check
  // has not ended yet or could not reach the service.
  if (a.login_state.isEmpty()) return AccountGate::Unknown;
  const bool valid = a.login_state == "VALiD";
  if (premium && !valid && !a.upload_though_expired) return AccountGate::Refused;
  if (trovian && !valid) return AccountGate::Refused;
  return AccountGate::Open;
}

std::vector<FormPart> upload_form_parts(const SettingsSnapshot& s, const AccountState& a,
                                        const QString& file_path) {
  std::vector<FormPart> parts;
  parts.push_back({"toolmode2", "1", {}, {}, {}});
  parts.push_back(
      {"filecontent", {}, file_path, QFileInfo(file_path).fileName(), "multipart/form-data"});
  const bool valid = a.login_state == "VALiD";
  if (s.settings.account.premium && valid) {
    parts.push_back({"login", s.settings.account.username, {}, {}, {}});
    parts.push_back({"password", s.settings.account.password, {}, {}, {}});
  }
  if (s.settings.account.trovians && valid) {
    parts.push_back({"freeaccountid", a.member_id, {}, {}, {}});
    parts.push_back({"password", s.settings.account.password, {}, {}, {}});
  }
  // The expired text must not be empty: before a check has answered, the login state is empty too,
  // and two empty texts would compare equal and send the login.
  if (s.settings.account.premium && a.login_state == a.premium_expired_text &&
      !a.premium_expired_text.isEmpty() && a.upload_though_expired) {
    parts.push_back({"login", s.settings.account.username, {}, {}, {}});
    parts.push_back({"password", s.settings.account.password, {}, {}, {}});
  }
  return parts;
}

bool upload_size_passes(qint64 size) {
  // Both ends are included. The cast makes the product 64 bits wide; 2048 MB is already 2147483648
  // bytes, one more than a 32-bit int holds.
  return size >= 1 && size <= qint64(max_upload_mb) * 1048576;
}

QString upload_size_refusal(qint64 size) {
  if (upload_size_passes(size)) return {};
  // The size is known to fail here, so one that is not below 1 must be over the limit.
  return size < 1 ? msg(Msg::FileTooSmall) : msg(Msg::FileOverLimit);
}

namespace {

int month_number(const QString& name) {
  static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // indexOf gives -1 for an unknown name, hence 0, a month QDate rejects; so "Foo" ends as an
  // invalid date without a test of its own. "Nov" is at 10 and gives 11.
  return int(months.indexOf(name)) + 1;  // 0: none
}

QDateTime utc_date_time(int year, int month, int day, int hour, int minute, int second) {
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  // The patterns let through digits that make no date or time, such as day 31 in February, hour 24
  // or second 60; these come back as an invalid QDateTime.
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time, Qt::UTC);
}

// An HTTP date in any of its three forms: "Sun, 06 Nov 1994 08:49:37 GMT"
// (the preferred one), "Sunday, 06-Nov-94 08:49:37 GMT" (RFC 850) and
// "Sun Nov  6 08:49:37 1994" (asctime). Invalid when it is none of them.
QDateTime http_date(const QString& value, const QDateTime& now) {
  static const QRegularExpression preferred(
      R"(^[A-Z][a-z]{2}, (\d{2}) ([A-Z][a-z]{2}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)");
  static const QRegularExpression rfc850(
      R"(^[A-Z][a-z]+, (\d{2})-([A-Z][a-z]{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) GMT$)");
  // The day is padded with a blank, not a zero, so "Nov  6" captures " 6", which is trimmed before
  // it becomes a number. The year is the last capture here, not the third.
  static const QRegularExpression asctime(
      R"(^[A-Z][a-z]{2} ([A-Z][a-z]{2}) ([ \d]\d) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)");
  if (const auto m = preferred.match(value); m.hasMatch())
    return utc_date_time(m.captured(3).toInt(), month_number(m.captured(2)), m.captured(1).toInt(),
                         m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (const auto m = rfc850.match(value); m.hasMatch()) {
    // A two-digit year more than 50 years ahead lies in the past century.
    const int this_year = now.toUTC().date().year();
    // Starts from the current century: in 2025, "94" becomes 2094, which is beyond 2075 and so
    // turns into 1994, while "70" stays 2070.
    int year = this_year / 100 * 100 + m.captured(3).toInt();
    if (year > this_year + 50) year -= 100;
    return utc_date_time(year, month_number(m.captured(2)), m.captured(1).toInt(),
                         m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  }
  if (const auto m = asctime.match(value); m.hasMatch())
    return utc_date_time(m.captured(6).toInt(), month_number(m.captured(1)),
                         m.captured(2).trimmed().toInt(), m.captured(3).toInt(),
                         m.captured(4).toInt(), m.captured(5).toInt());
  return {};
}

}  // namespace

std::optional<qint64> retry_after_seconds(const QString& header, const QDateTime& now) {
  const QString value = header.trimmed();
  if (value.isEmpty()) return std::nullopt;
  // delay-seconds: digits only (no sign, no fraction); anything longer than
  // a day of days is far beyond the hour the caller waits at most anyway.
  if (std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); })) {
    // Ten digits or more are not converted, so no length of number can overflow; they count as
    // 86400 seconds. Up to nine digits are returned as they are, and "0" gives 0, not nothing.
    if (value.size() > 9) return 3600 * 24;
    return value.toLongLong();
  }
  const QDateTime when = http_date(value, now);
  if (!when.isValid()) return std::nullopt;
  // Counted from `now` to the date: a date 30 seconds ahead gives 30; the present second or an
  // earlier one gives nothing.
  const qint64 seconds = now.secsTo(when);
  if (seconds <= 0) return std::nullopt;
  return seconds;
}
