#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "files/safe_file.h"
#include "platform/shell_verbs.h"

namespace {

struct Verbs {
  const char* file;    // menu text on files; also the script's name
  const char* folder;  // menu text on folders
};

constexpr Verbs kEnglish{"Upload file to Vondrix", "Upload folder to Vondrix"};
constexpr Verbs kGerman{"Datei auf Vondrix hochladen", "Ordner auf Vondrix hochladen"};

constexpr char kKdeFileEntry[] = "/kio/servicemenus/vondrix-uploader.desktop";
constexpr char kKdeFolderEntry[] = "/kio/servicemenus/vondrix-uploader-folder.desktop";
constexpr char kScriptFolder[] = "/nautilus/scripts/";

// One argument of a desktop entry's Exec key. Inside double quotes the
// characters " ` $ and \ take a backslash; a percent sign is doubled wherever
// it stands, else it would be read as a field code.
QString exec_argument(const QString& arg) {
  QString out = QStringLiteral("\"");
  for (const QChar c : arg) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
    if (c == u'%') out += u'%';
    out += c;
  }
  return out + u'"';
}

// A value as a desktop entry stores it: backslash, line break, tab and
// carriage return are escaped. Empty when the value holds another control
// character, which such a file cannot carry.
QString desktop_value(const QString& value) {
  QString out;
  for (const QChar c : value) {
    switch (c.unicode()) {
      case u'\\':
        out += QStringLiteral("\\\\");
        break;
      case u'\n':
        out += QStringLiteral("\\n");
        break;
      case u'\t':
        out += QStringLiteral("\\t");
        break;
      case u'\r':
        out += QStringLiteral("\\r");
        break;
      default:
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
        out += c;
    }
  }
  return out;
}

// A word for the shell: single quotes keep everything as it is except the
// single quote itself, which closes, is escaped and reopens.
QByteArray shell_word(const QByteArray& word) {
  QByteArray out = "'";
  for (const char c : word) out += c == '\'' ? QByteArray("'\\''") : QByteArray(1, c);
  return out + '\'';
}

QByteArray kde_entry(const QString& executable, const char* mime_type, const char* name) {
  const QString exec = desktop_value(exec_argument(executable));
  if (exec.isEmpty()) return {};
  // %f: the file manager starts one copy per chosen item, each with one path.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Service\n"
             "MimeType=%1;\n"
             "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
             "X-KDE-Priority=TopLevel\n"
             "Actions=upload;\n"
             "\n"
             "[Desktop Action upload]\n"
             "Name=%2\n"
             "Exec=%3 %f\n")
      .arg(QLatin1String(mime_type), QString::fromUtf8(name), exec)
      .toUtf8();
}

// The script gets every chosen item, files and folders alike, and starts one
// copy per item so that each gets exactly one argument. Without waiting:
// the first copy may be the one that stays running. A relative name is made
// absolute first, so a file called "-links:x" cannot pass for an option.
QByteArray nautilus_script(const QString& executable) {
  return "#!/bin/sh\n"
         "# Hands each chosen file or folder to the Vondrix Uploader.\n"
         "exe=" +
         shell_word(QFile::encodeName(executable)) +
         "\n"
         "for item in \"$@\"; do\n"
         "  case $item in\n"
         "    /*) ;;\n"
         "    *) item=$PWD/$item ;;\n"
         "  esac\n"
         "  \"$exe\" \"$item\" &\n"
         "done\n";
}

bool write_executable(const QString& path, const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  if (!QDir().mkpath(path.section(u'/', 0, -2))) return false;
  if (!write_file_atomically(path, bytes).isEmpty()) return false;
  // Both file managers run only what is marked executable.
  return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther);
}

// The English script, or when there was none to remove, the German one; the
// KDE files in any case.
void remove_verbs(const QString& home) {
  if (!QFile::remove(home + kScriptFolder + kEnglish.file))
    QFile::remove(home + kScriptFolder + kGerman.file);
  QFile::remove(home + kKdeFileEntry);
  QFile::remove(home + kKdeFolderEntry);
}

bool write_verbs(const QString& home, const QString& executable, const Verbs& verbs) {
  return write_executable(home + kKdeFileEntry,
                          kde_entry(executable, "all/allfiles", verbs.file)) &&
         write_executable(home + kKdeFolderEntry,
                          kde_entry(executable, "inode/directory", verbs.folder)) &&
         write_executable(home + kScriptFolder + verbs.file, nautilus_script(executable));
}

}  // namespace

bool update_shell_verbs(const QString& executable, bool on, std::optional<VerbLanguage> language,
                        const QString& data_home) {
  const QString home = data_home.isEmpty()
                           ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           : data_home;
  remove_verbs(home);
  if (!on || !language) return true;
  return write_verbs(home, executable, *language == VerbLanguage::German ? kGerman : kEnglish);
}
