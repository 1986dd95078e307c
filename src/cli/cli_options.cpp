/*
 * Declares the command line's options on a Qt parser and turns the parsed values into a
 * CliOptions. The caller parses in between, and builds a parser twice: first to find the settings
 * folder, then with texts in the language chosen there. Reading stops at the first unusable value,
 * with its message in the error text and the fields read so far already changed.
 */
#include "cli/cli_options.h"

#include "settings/settings.h"
#include "text/language.h"

void add_cli_options(QCommandLineParser& parser) {
  parser.setApplicationDescription(msg(Msg::CliDescription));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({"json", msg(Msg::CliOptJson)});
  parser.addOption({"retries", msg(Msg::CliOptRetries), "N"});
  parser.addOption({{"j", "parallel"}, msg(Msg::CliOptParallel), "N"});
  parser.addOption({"no-history", msg(Msg::CliOptNoHistory)});
  parser.addOption({"links-file", msg(Msg::CliOptLinksFile), "PATH"});
  parser.addOption({"settings", msg(Msg::CliOptSettings), "PATH"});
  parser.addOption({"quiet", msg(Msg::CliOptQuiet)});
  QCommandLineOption interval("reconnect-interval-ms", QString(), "MS");
  interval.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(interval);
  parser.addPositionalArgument("FILE|FOLDER", msg(Msg::CliFilesArgument), "FILE|FOLDER...");
}

bool read_cli_options(const QCommandLineParser& parser, CliOptions* o, QString* error) {
  o->paths = parser.positionalArguments();
  o->json = parser.isSet("json");
  o->no_history = parser.isSet("no-history");
  o->quiet = parser.isSet("quiet");
  o->links_file = parser.value("links-file");
  o->settings_dir = parser.value("settings");
  // Left out, the field keeps -1, which sets no limit; with 2, a file's third failure gives it up.
  if (parser.isSet("retries")) {
    bool ok = false;
    o->retries = parser.value("retries").toInt(&ok);
    if (!ok || o->retries < 0) {
      *error = msg(Msg::CliBadRetries).arg(parser.value("retries"));
      return false;
    }
  }
  if (parser.isSet("parallel")) {
    bool ok = false;
    const QString given = parser.value("parallel");
    o->parallel = given.toInt(&ok, 10);
    // 0 is refused here because the field's default of 0 means the number from the settings.
    if (!ok || o->parallel < 1 || o->parallel > Settings::Upload::kMaxSimultaneous) {
      *error = msg(Msg::CliBadParallel).arg(given).arg(Settings::Upload::kMaxSimultaneous);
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
  // Checked last, so a bad option value is reported ahead of missing files.
  if (o->paths.isEmpty()) {
    *error = msg(Msg::CliNoFiles);
    return false;
  }
  return true;
}
