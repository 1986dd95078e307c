/*
 * Moves the compression defaults between the dialog's globals and the settings file. Reading fills
 * a separate struct and leaves the globals alone; type, splitsize and weight come back as stored,
 * and the range checks sit in the two usable_ functions. Saving takes its values straight from the
 * globals, apart from the type.
 */
#include "archive/compress_settings.h"

#include "settings/ini_file.h"
#include "settings/secret.h"
#include "settings/settings_file.h"

namespace {

bool whole_number_in(const QString& text, int low, int high, int* out) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  // Fractions, trailing text and numbers too large for an int fail here as well; *out is written
  // only on success.
  if (!ok || n < low || n > high) return false;
  *out = n;
  return true;
}

}  // namespace

void reset_compress_settings() {
  // These values repeat the initialisers in the header, so a default changed there has to change
  // here too.
  compress_type = "2";
  default_level = "1";
  default_split = "100";
  default_password.clear();
  run_split = "0";
  intake_handed_over = false;
  split_edit_busy = false;
}

CompressorSection read_compressor_section() {
  CompressorSection s;
  IniFile ini;
  if (ini.load(settings_path()) != IniFile::LoadResult::Loaded) return s;
  s.type = ini.read_string("compressor", "type", s.type);
  s.splitsize = ini.read_string("compressor", "splitsize", s.splitsize);
  s.weight = ini.read_string("compressor", "weight", s.weight);
  // A sealed password that does not open here is no password.
  s.password = unprotect_secret(ini.read_string("compressor", "password", "")).value_or(QString());
  return s;
}

QString usable_level(const QString& weight) {
  int n = 0;
  // The parsed number is returned, not the text: " 05 " gives "5", while "6" gives "1".
  return whole_number_in(weight, 0, 5, &n) ? QString::number(n) : QStringLiteral("1");
}

QString usable_split(const QString& splitsize) {
  int n = 0;
  return whole_number_in(splitsize, 1, 100, &n) ? QString::number(n) : QStringLiteral("100");
}

void save_compress_defaults(bool compress_only) {
  const QString path = settings_path();
  IniFile ini;
  // Writing over a file we could not read would lose everything else in it.
  const IniFile::LoadResult found = ini.load(path);
  // A missing file may pass, as it has no other content to lose.
  if (found != IniFile::LoadResult::Loaded && found != IniFile::LoadResult::Missing) return;
  ini.write_string("compressor", "type", compress_only ? "1" : "2");
  ini.write_string("compressor", "password", protect_secret(default_password));
  ini.write_string("compressor", "splitsize", default_split);
  ini.write_string("compressor", "weight", default_level);
  ini.save(path);
}
