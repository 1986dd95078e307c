// The compression defaults of the dialog and their [compressor] section in
// settings.ini. All of it belongs to the main thread.
#pragma once

#include <QString>

inline QString compress_type = "2";      // [compressor] type: "1" compress only, "2" and split
inline QString default_level = "1";      // [compressor] weight: "0" (store) .. "5"
inline QString default_split = "100";    // [compressor] splitsize: MB, "1".."100"
inline QString default_password;         // [compressor] password (plain here, sealed in the file)
inline QString run_split = "0";          // volume MB of the run chosen by OK; "0": no volumes
inline bool intake_handed_over = false;  // the intake has handed over a file (never cleared)
inline bool split_edit_busy = false;     // the split handler is correcting its own field

void reset_compress_settings();

// [compressor] as stored, with the defaults of a missing key; the password
// unsealed. A file that cannot be read gives the defaults.
struct CompressorSection {
  QString type = "2";
  QString splitsize = "100";
  QString weight = "1";
  QString password;
};
CompressorSection read_compressor_section();

// The stored level when it is a whole number 0..5, else the default "1".
QString usable_level(const QString& weight);
// The stored volume size when it is a whole number 1..100, else "100".
QString usable_split(const QString& splitsize);

// Writes [compressor] in settings.ini in this order: type ("1" when
// `compress_only`, else "2"), password (sealed), splitsize, weight. Every
// other line of the file stays as it is; failures are not reported.
void save_compress_defaults(bool compress_only);
