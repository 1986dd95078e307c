#include "settings/ini_file.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <atomic>

#include "files/regular_file.h"
#include "files/safe_file.h"

namespace {

QString decode(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::System);
  return decoder.decode(bytes);
}

QByteArray encode(const QString& text) {
  QStringEncoder encoder(QStringConverter::System);
  return encoder.encode(text);
}

bool same_name(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lines parsed by every IniFile of the program, on any thread.
std::atomic<qint64>& parsed_count() {
  static std::atomic<qint64> count{0};
  return count;
}

bool is_wide(QStringConverter::Encoding e) {
  return e == QStringConverter::Utf16LE || e == QStringConverter::Utf16BE ||
         e == QStringConverter::Utf32LE || e == QStringConverter::Utf32BE;
}

}  // namespace

qint64 IniFile::lines_parsed() { return parsed_count().load(); }

IniFile IniFile::from_bytes(const QByteArray& bytes) {
  IniFile ini;
  QByteArray data = bytes;
  const std::optional<QStringConverter::Encoding> found = QStringConverter::encodingForData(bytes);
  if (found && is_wide(*found)) {
    // An editor's UTF-16/32 file: its lines are kept in the system's form and
    // turned back into the file's own encoding when written.
    // Stateless: bytes cut off at the end count as an error, not as a rest.
    QStringDecoder decoder(*found, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    QStringEncoder encoder(QStringConverter::System);
    QByteArray converted = encoder.encode(text);
    // Qt lets an odd byte at the end pass as a replacement character.
    const qsizetype unit =
        (*found == QStringConverter::Utf16LE || *found == QStringConverter::Utf16BE) ? 2 : 4;
    if (bytes.size() % unit == 0 && !decoder.hasError() && !encoder.hasError()) {
      ini.encoding_ = *found;
      data = converted;
    } else {
      ini.bad_encoding_ = true;
    }
  } else if (data.startsWith("\xEF\xBB\xBF")) {
    data.remove(0, 3);
  }
  qsizetype start = 0;
  const qsizetype n = data.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = data[i];
    if (c != '\r' && c != '\n') continue;
    ini.insert_line(ini.lines_.size(), data.mid(start, i - start));
    if (c == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) ini.insert_line(ini.lines_.size(), data.mid(start));
  return ini;
}

IniFile::LoadResult IniFile::load(const QString& path, QString* why) {
  *this = IniFile();
  QByteArray bytes;
  switch (read_regular_file(path, max_file_bytes, &bytes, why)) {
    case FileUse::Usable:
      break;
    case FileUse::Missing:
      return LoadResult::Missing;
    case FileUse::NotAFile:
      return LoadResult::NotAFile;
    case FileUse::TooLarge:
      return LoadResult::TooLarge;
    case FileUse::Unreadable:
      return LoadResult::Unreadable;
  }
  IniFile read = from_bytes(bytes);
  if (read.bad_encoding_) return LoadResult::BadEncoding;
  *this = std::move(read);
  return LoadResult::Loaded;
}

QByteArray IniFile::to_bytes() const {
  QByteArray out;
  for (const QByteArray& line : lines_) {
    out += line;
    out += "\r\n";
  }
  if (encoding_) {
    // The file's own mark goes in front; a mark that starts its first line
    // is the line's and stays (dropped, a UTF-16 file whose line goes on with
    // a NUL would read back as UTF-32).
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom);
    QStringEncoder encoder(*encoding_, QStringConverter::Flag::WriteBom);
    return encoder.encode(decoder.decode(out));
  }
  // A first line that starts with the bytes of a byte-order mark would be
  // read back as that mark: a UTF-16/32 one makes the next read refuse the
  // whole file, a UTF-8 one is dropped from the line. A UTF-8 mark in front
  // keeps the line what it is.
  if (!bad_encoding_ && QStringConverter::encodingForData(out)) out.prepend("\xEF\xBB\xBF");
  return out;
}

void IniFile::insert_line(size_t at, const QByteArray& raw) {
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), raw);
  parsed_.insert(parsed_.begin() + static_cast<std::ptrdiff_t>(at), parse(raw));
}

bool IniFile::save(const QString& path, QString* why) const {
  const QString failure = write_file_atomically(path, to_bytes());
  if (why) *why = failure;
  return failure.isEmpty();
}

IniFile::Parsed IniFile::parse(const QByteArray& raw) {
  ++parsed_count();
  Parsed p;
  const QString line = decode(raw).trimmed();
  if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) return p;
  if (line.startsWith(u'[')) {
    const qsizetype close = line.indexOf(u']');
    p.kind = Kind::Section;
    p.name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
    return p;
  }
  const qsizetype eq = line.indexOf(u'=');
  if (eq <= 0) return p;
  p.name = line.left(eq).trimmed();
  if (p.name.isEmpty()) return p;
  p.kind = Kind::Key;
  p.value = line.mid(eq + 1).trimmed();
  return p;
}

int IniFile::find_section(const QString& section) const {
  for (size_t i = 0; i < parsed_.size(); ++i) {
    const Parsed& p = parsed_[i];
    if (p.kind == Kind::Section && same_name(p.name, section)) return static_cast<int>(i);
  }
  return -1;
}

int IniFile::find_key(int header, const QString& key) const {
  for (size_t i = static_cast<size_t>(header) + 1; i < parsed_.size(); ++i) {
    const Parsed& p = parsed_[i];
    if (p.kind == Kind::Section) break;
    if (p.kind == Kind::Key && same_name(p.name, key)) return static_cast<int>(i);
  }
  return -1;
}

bool IniFile::has_section(const QString& section) const { return find_section(section) >= 0; }

bool IniFile::has_key(const QString& section, const QString& key) const {
  return value(section, key).has_value();
}

QStringList IniFile::sections() const {
  QStringList out;
  for (const Parsed& p : parsed_) {
    if (p.kind != Kind::Section) continue;
    bool seen = false;
    for (const QString& s : out) seen = seen || same_name(s, p.name);
    if (!seen) out << p.name;
  }
  return out;
}

QStringList IniFile::keys(const QString& section) const {
  QStringList out;
  const int header = find_section(section);
  if (header < 0) return out;
  for (size_t i = static_cast<size_t>(header) + 1; i < parsed_.size(); ++i) {
    const Parsed& p = parsed_[i];
    if (p.kind == Kind::Section) break;
    if (p.kind != Kind::Key) continue;
    bool seen = false;
    for (const QString& k : out) seen = seen || same_name(k, p.name);
    if (!seen) out << p.name;
  }
  return out;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
  const int header = find_section(section);
  if (header < 0) return std::nullopt;
  const int line = find_key(header, key);
  if (line < 0) return std::nullopt;
  return parsed_[static_cast<size_t>(line)].value;
}

QString IniFile::read_string(const QString& section, const QString& key, const QString& def) const {
  return value(section, key).value_or(def);
}

std::optional<int> IniFile::parse_integer(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && t.size() > 2) {
    // Hexadecimal fills all 32 bits, so "0xFFFFFFFF" is -1 as the profile reader has it.
    const QStringView digits = QStringView(t).mid(2);
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) return std::nullopt;
    const uint v = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return static_cast<int>(v);
  }
  const int v = t.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

int IniFile::read_integer(const QString& section, const QString& key, int def) const {
  const std::optional<QString> v = value(section, key);
  if (!v) return def;
  return parse_integer(*v).value_or(def);
}

bool IniFile::read_bool(const QString& section, const QString& key, bool def) const {
  return read_integer(section, key, def ? 1 : 0) != 0;
}

void IniFile::write_string(const QString& section, const QString& key, const QString& value) {
  QString clean = value;
  clean.replace(u'\r', u' ').replace(u'\n', u' ');

  int header = find_section(section);
  if (header < 0) {
    insert_line(lines_.size(), encode(u'[' + section + u']'));
    insert_line(lines_.size(), encode(key + u'=' + clean));
    return;
  }
  const int line = find_key(header, key);
  if (line >= 0) {
    const size_t at = static_cast<size_t>(line);
    const Parsed& p = parsed_[at];
    // An unchanged value keeps its line as the user wrote it.
    if (p.value == clean.trimmed()) return;
    lines_[at] = encode(p.name + u'=' + clean);
    parsed_[at] = parse(lines_[at]);
    return;
  }
  // After the section's last key, so comments that lead into the next section stay with it.
  size_t insert_at = static_cast<size_t>(header) + 1;
  for (size_t i = insert_at; i < parsed_.size(); ++i) {
    const Parsed& p = parsed_[i];
    if (p.kind == Kind::Section) break;
    if (p.kind == Kind::Key) insert_at = i + 1;
  }
  insert_line(insert_at, encode(key + u'=' + clean));
}

void IniFile::write_integer(const QString& section, const QString& key, int value) {
  write_string(section, key, QString::number(value));
}

void IniFile::write_bool(const QString& section, const QString& key, bool value) {
  write_string(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
