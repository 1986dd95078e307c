// The command line of vondrix-upload, GNU style (QCommandLineParser).
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

struct CliOptions {
  QStringList paths;
  bool json = false;
  bool no_history = false;
  bool quiet = false;
  int retries = -1;  // -1: try again until the upload works, as the window does
  // Files uploaded at the same time (1..8); 0: as settings.ini says.
  int parallel = 0;
  QString links_file;
  QString settings_dir;
  // Not shown by --help: the tests shorten the 30 s between two tries.
  int reconnect_interval_ms = 30000;
};

// Sets up `parser` with the options, their descriptions in the language in
// force, --help and --version.
void add_cli_options(QCommandLineParser& parser);

// Reads the parsed options into `options`; false with `error` set when a
// value cannot be used (bad usage).
bool read_cli_options(const QCommandLineParser& parser, CliOptions* options, QString* error);
