#include "cli/cli_options.h"

#include "settings/language.h"

void add_cli_options(QCommandLineParser& parser) {
  parser.setApplicationDescription(msg_cli_description);
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({"json", msg_cli_opt_json});
  parser.addOption({"retries", msg_cli_opt_retries, "N"});
  parser.addOption({"no-history", msg_cli_opt_no_history});
  parser.addOption({"links-file", msg_cli_opt_links_file, "PATH"});
  parser.addOption({"settings", msg_cli_opt_settings, "PATH"});
  parser.addOption({"quiet", msg_cli_opt_quiet});
  QCommandLineOption interval("reconnect-interval-ms", QString(), "MS");
  interval.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(interval);
  parser.addPositionalArgument("FILE|FOLDER", msg_cli_files_argument, "FILE|FOLDER...");
}

bool read_cli_options(const QCommandLineParser& parser, CliOptions* o, QString* error) {
  o->paths = parser.positionalArguments();
  o->json = parser.isSet("json");
  o->no_history = parser.isSet("no-history");
  o->quiet = parser.isSet("quiet");
  o->links_file = parser.value("links-file");
  o->settings_dir = parser.value("settings");
  if (parser.isSet("retries")) {
    bool ok = false;
    o->retries = parser.value("retries").toInt(&ok);
    if (!ok || o->retries < 0) {
      *error = msg_cli_bad_retries.arg(parser.value("retries"));
      return false;
    }
  }
  if (parser.isSet("reconnect-interval-ms")) {
    bool ok = false;
    o->reconnect_interval_ms = parser.value("reconnect-interval-ms").toInt(&ok);
    if (!ok || o->reconnect_interval_ms < 1) {
      *error = "--reconnect-interval-ms: " + parser.value("reconnect-interval-ms");
      return false;
    }
  }
  if (o->paths.isEmpty()) {
    *error = msg_cli_no_files;
    return false;
  }
  return true;
}
