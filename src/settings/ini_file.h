// A profile-style INI file kept in memory: "[section]" headers and "key=value"
// lines. Section and key names compare case-insensitively, values are read as
// written with surrounding blanks trimmed, and every line this class does not
// change (comments, blank lines, unknown sections and keys) is kept byte for
// byte in its place. A key written for the first time goes after the last key
// of its section, a new section at the end of the file.
//
// QSettings is not used because it reorders keys and drops what it does not
// understand, and the compression dialog and the user keep their own lines in
// settings.ini.
//
// Files are written with CR LF line ends and no byte-order mark, in the system
// code page (UTF-8 on Linux). Reading accepts CR, LF and CR LF and skips a
// UTF-8 byte-order mark that an editor may have added. A file that an editor
// saved as UTF-16 or UTF-32 (with its byte-order mark) is read as such and
// written back in the same form, never as a mix of two encodings.
//
// Every line is parsed once, when the file is read or the line written, so
// lookups never decode the file again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <optional>
#include <vector>

class IniFile {
 public:
  enum class LoadResult {
    Loaded,
    Missing,
    Unreadable,   // no permission, a read error
    NotAFile,     // a folder, a pipe, a device
    TooLarge,     // above max_file_bytes
    BadEncoding,  // a UTF-16/32 byte-order mark over bytes that are not that
  };
  // A settings file is a few kilobytes; anything bigger is not one.
  static constexpr qint64 max_file_bytes = 1024 * 1024;

  IniFile() = default;

  // Builds the file from its bytes as stored on disk.
  static IniFile from_bytes(const QByteArray& bytes);

  // Replaces the contents with the file at `path`. A missing file gives an
  // empty IniFile; a file that exists but cannot be used (see LoadResult)
  // leaves it empty too and says so, so that a caller does not overwrite
  // what it could not see. Only regular files are opened, so a pipe or a
  // device never blocks or floods the reader. `why` gets the system's
  // reason when there is one.
  LoadResult load(const QString& path, QString* why = nullptr);

  // True when the bytes carried a UTF-16/32 byte-order mark they do not
  // live up to; the lines are then the raw bytes.
  bool bad_encoding() const { return bad_encoding_; }

  // Lines parsed since the program started (each line once per read or write).
  static qint64 lines_parsed();

  // The whole file as it would be written: every line ends in CR LF.
  QByteArray to_bytes() const;

  // Writes to_bytes() beside `path` and renames it into place in one step, so
  // a failed or interrupted save leaves the old file as it was; `why` then
  // says what went wrong.
  bool save(const QString& path, QString* why = nullptr) const;

  bool has_section(const QString& section) const;
  bool has_key(const QString& section, const QString& key) const;
  QStringList sections() const;
  QStringList keys(const QString& section) const;

  // The value as written with blanks trimmed, or nothing when the key is missing.
  std::optional<QString> value(const QString& section, const QString& key) const;

  // Profile reading rules: a missing key gives `def`, a present but empty one
  // gives the empty text.
  QString read_string(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal after "0x"; anything that is not a number gives `def`.
  int read_integer(const QString& section, const QString& key, int def) const;
  // Read as an integer; any non-zero value is true.
  bool read_bool(const QString& section, const QString& key, bool def) const;

  // Line breaks in a value would split it into new lines of the file, so they
  // are written as blanks.
  void write_string(const QString& section, const QString& key, const QString& value);
  void write_integer(const QString& section, const QString& key, int value);
  void write_bool(const QString& section, const QString& key, bool value);

  // The profile reader's integer rule on its own, for values read elsewhere.
  static std::optional<int> parse_integer(const QString& text);

 private:
  enum class Kind { Other, Section, Key };
  struct Parsed {
    Kind kind = Kind::Other;
    QString name;   // section or key name, trimmed
    QString value;  // for keys: the value, trimmed
  };
  static Parsed parse(const QByteArray& raw);

  // Index of the first header of `section`, or -1.
  int find_section(const QString& section) const;
  // Index of the first line of `key` inside the section starting at `header`, or -1.
  int find_key(int header, const QString& key) const;

  // Appends or inserts one line, keeping its parsed form beside it.
  void insert_line(size_t at, const QByteArray& raw);

  std::vector<QByteArray> lines_;
  std::vector<Parsed> parsed_;  // parse(lines_[i]) for every i
  // The encoding the file came in when it was not the system's (UTF-16/32).
  std::optional<QStringConverter::Encoding> encoding_;
  bool bad_encoding_ = false;
};
