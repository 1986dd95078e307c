// The service's calls as the upload worker makes them: the server-information
// reply, the upload address, the upload form and the upload reply. Pure
// functions, so every rule can be checked on its own.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "engine/account_state.h"
#include "engine/http_client.h"
#include "settings/program_constants.h"
#include "settings/settings_snapshot.h"
#include "text/refusal_texts.h"

// The networks the setting chooses from, in the order of its list (0..3).
enum class Network { Cg, L3, Tl, Tl2 };
// The network the setting names; nothing for any other value (a number
// outside the list, a text that is none).
std::optional<Network> chosen_network(const Stored<int>& setting);
// The carrier code of the upload host for `network` (cg, l3, tl, tl2);
// without one, `current`.
QString carrier_code(std::optional<Network> network, const QString& current);

// Splits a reply into fields at commas, line breaks and blanks. A field in
// double quotes may hold those characters ("" inside stands for one quote).
// "a,,b" gives an empty middle field; a trailing comma gives an empty last one.
QStringList split_reply_fields(const QString& text);

// The site's origin (service_hosts.h) + "/cgi-bin/upload.cgi?intsysdata=1"
QString server_info_url(const QString& service_site);

// The upload server from a server-information reply: its first field. Empty
// when there is none, or when the field is not a plain server name (letters,
// digits, '-'): the field becomes part of a host name, so a reply must not be
// able to send the upload to another host or path.
QString upload_server_from_reply(const QString& reply);

// The template with {server} filled first, then {carrier}, as an origin
// (its own scheme, else http://) + "/cgi-bin/upload.cgi".
QString upload_url_for(const QString& host_template, const QString& server, const QString& carrier);

// A download link without the extension of its last path segment (from that
// segment's last '.'), which is taken off the end only: "http://h/d/ab.html"
// gives "http://h/d/ab"; a link whose last segment has no '.', or that goes
// on after it with a query or a fragment, is kept whole.
QString link_without_extension(const QString& link);


struct UploadReply {
  QString download_link;   // without its extension (link_without_extension)
  QString delete_link;     // the previous delete link when the reply had none
  bool saved = false;      // line 1 had "savedfiles=1" (and no "forbiddenfiles=1")
  bool forbidden = false;  // line 1 had "forbiddenfiles=1"
};

// Reads the links from the reply lines. `previous_delete_link` is what the
// delete link keeps when the reply carries none.
UploadReply parse_upload_reply(const QStringList& lines, const QString& previous_delete_link);

// Whether `text` begins with "http://" or "https://" and goes on after it:
// a link a browser opens (a service reached over TLS hands out https:// ones).
bool is_web_link(const QString& text);

// Whether `text` can stand as a link of an upload: an absolute http:// or
// https:// address with a host, holding no blank or other white space, no
// control character (C0, DEL, C1) and no '|'. The history separates its
// fields with '|' and reads blanks as field ends, the links file takes one
// link a line: anything else would come back shifted or cut.
bool is_upload_link(const QString& text);

// Why an upload reply cannot be taken as a stored file; empty when it can.
// It can when line 1 holds "forbiddenfiles=1", or when it holds
// "savedfiles=1" and lines 2 and 3, the download and the delete link, are
// both upload links (is_upload_link). Lines end at LF (CR LF counts as
// one), so a lone CR stays inside its line and makes it no link.
QString upload_reply_problem(const QString& reply);

// `text` with `secret` replaced by "***" in every form a request gives it:
// as it is, percent-encoded, and as the account check's query encodes it. A
// reply shown in the debug memo may echo what was sent (a portal page, an
// odd server); the password is never shown. An empty secret changes nothing.
QString without_secret(const QString& text, const QString& secret);

// The text for a TLS problem in the language in force (main thread); empty
// for TlsProblem::None.
QString tls_problem_text(TlsProblem problem);
// The debug memo's line for a failed request: what + ": " + the problem's
// text + " (" + libcurl's reason + ")", or what + ": " + the reason when it
// was no TLS problem.
QString request_failure_note(const QString& what, TlsProblem problem, const QString& reason);

// A 429 or 503 reply's Retry-After header: the seconds the service asks the
// client to wait, from a number of seconds or an HTTP date (compared with
// `now`). Nothing for a date that has passed or a value that is neither.
std::optional<qint64> retry_after_seconds(const QString& header, const QDateTime& now);
// Whether a reply of this status asks the client to come back later.
inline bool asks_to_wait(long status) { return status == 429 || status == 503; }

// The account gate, before a worker sends anything.
enum class AccountGate {
  Open,     // no account in use, or one the uploads may use
  Unknown,  // an account is in use and its check has no answer yet (or failed)
  Refused,  // the service's answer says the account may not be used
};
AccountGate account_gate(const SettingsSnapshot& s, const AccountState& account);

// The intake's size rules for a file when its turn comes: empty, or above
// the hard limit of max_upload_mb (the auto-archive threshold, which the
// user may have waived for it, is not asked again). The reason in the
// user's language, or empty when the size passes. Main thread.
QString upload_size_refusal(qint64 size);
// The same rules as a yes or no, for any thread.
bool upload_size_passes(qint64 size);

// The upload form's parts in order: "toolmode2", "filecontent", then the
// account fields that apply.
std::vector<FormPart> upload_form_parts(const SettingsSnapshot& s, const AccountState& account,
                                        const QString& file_path);
