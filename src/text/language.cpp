/*
 * Keeps the program's texts in English and German in one table checked at compile time, and copies
 * the column of the chosen language into a list that msg() reads by id. A switch takes three steps
 * in a fixed order: fill that list, exchange the translator for Qt's own texts, then run the
 * registered hook. The list, the installed translator and the hook live in function-local statics
 * that later calls share. No lock guards them, so a switch must not overlap with another switch or
 * with msg() in a different thread. Until a language has been applied, msg() gives empty texts.
 */
#include "text/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <vector>

namespace {

// Holds the one hook of the program. It is handed out by reference, so that
// set_apply_captions_hook() can assign to the same object that apply_captions() calls; a return by
// value would store the hook in a temporary copy and lose it at once.
std::function<void()>& captions_hook() {
  // Created empty on the first call, whichever function makes it. Being local to the function, it
  // exists in time even if a hook is set while other global objects are still being constructed.
  static std::function<void()> hook;
  return hook;
}

// Last step of both language switches. The hook takes no argument and is not told which language
// was chosen; it can get the new texts from msg(), which already returns them at this point.
void apply_captions() {
  // A program that has set no hook can still switch languages: the test skips the call, since
  // calling an empty std::function throws std::bad_function_call. Both calls of captions_hook()
  // reach the same object, so what is tested is what is run.
  if (captions_hook()) captions_hook()();
}

// Qt's own texts (standard buttons, the file dialog, edit menus) in the
// language of the table: its German translation from the system's Qt
// translations, or Qt's built-in English when `file` is empty.
void use_qt_texts(const QString& file) {
  // Translators are installed in the application object, and the new one below also takes it as
  // its parent, so without that object there is nothing to do. The table's own texts are switched
  // all the same, because use_column() needs no application. A language applied this early does
  // not reach Qt's texts later by itself: it has to be applied again once the application exists.
  if (!QCoreApplication::instance()) return;
  // Remembers the translator installed by an earlier call, so that the next switch can take it
  // out. The application is its parent and deletes it when it is destroyed itself; a QPointer
  // turns null then, where a plain pointer would dangle and be deleted a second time by a later
  // call.
  static QPointer<QTranslator> translator;
  // Null on the first call, after a switch to English and after a translation that could not be
  // loaded. The old translator goes before the new one is tried, so at most one from this function
  // is installed, and two switches to German in a row load the file afresh and do not stack two
  // translators.
  if (translator) {
    // Qt keeps its installed translators as plain pointers, so this one is taken off that list
    // while the object still exists. Qt reports the removal to the application with a
    // LanguageChange event, which a widget application passes on to its top-level windows. That
    // event comes before the captions hook runs.
    QCoreApplication::removeTranslator(translator);
    // Deleting the object also takes it out of the application's children and sets `translator` to
    // null. If the load below then fails, the next call finds null and not the address of a
    // deleted object.
    delete translator;
  }
  // Qt's source texts are English, so removing the old translator is all that English needs. The
  // test has to stand after the removal: placed before it, a switch from German to English would
  // leave the standard buttons German.
  if (file.isEmpty()) return;
  // The application as parent frees the translator at the end of the program if no further switch
  // does. It stays in a local pointer until it is installed, so `translator` never refers to one
  // that Qt does not use.
  auto* t = new QTranslator(QCoreApplication::instance());
  // The order matters: load() must have filled the translator before it is installed, and && skips
  // the installation when loading failed. load() appends the suffix .qm by itself, so "qtbase_de"
  // finds qtbase_de.qm in the directory where this Qt keeps its translations. On a system without
  // that file it returns false and the else branch runs.
  if (t->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(t)) {
    // Only an installed translator is remembered; this is the one that the next call removes and
    // deletes.
    translator = t;
  } else {
    // Reached when the file is missing or unreadable or Qt did not take the translator. No error
    // is reported: Qt's texts are then its built-in English, since the earlier translator is gone
    // already, while the program's own texts keep the language chosen from the table. The delete
    // is needed because a failed translator would otherwise stay with the application until the
    // program ends, one more for each attempt.
    delete t;
  }
}

}  // namespace

// Replaces the hook set before; there is no list of hooks, so a second caller would silence the
// first. Setting it does not run it: texts applied earlier are not announced afterwards, and the
// caller has to bring its own captions up to date once. The hook is kept until it is replaced or
// the program ends, so whatever it captures by reference or pointer must live as long, or an empty
// function must be set before that goes away.
void set_apply_captions_hook(std::function<void()> hook) { captions_hook() = std::move(hook); }

namespace {

// Transparency and the context-menu entries are named as the platform the
// program is built for offers them.
constexpr MessageRow kMessages[] = {
    {Msg::Compressing, "Compressing %s ..", "Komprimiere %s .."},
    {Msg::TooBigCompressed, "The selected file is too big and already compressed.",
     "Die gewählte Datei ist zu groß und bereits komprimiert."},
    {Msg::UploadAborted, "Upload aborted!", "Upload abgebrochen!"},
    {Msg::TooSmall, "The selected file is too small.", "Die gewählte Datei ist zu klein."},
    {Msg::SplitFailed, "Splitting failed!", "Zerteilung fehlgeschlagen!"},
    {Msg::FileTooSmall, "FiLE TOO SMALL (< 1 byte)", "Datei zu klein (< 1 byte)"},
    {Msg::NameLineBreak, "This file cannot be queued: its name holds a line break.\n%1",
     "Diese Datei kann nicht in die Queue: ihr Name enthält einen Zeilenumbruch.\n%1"},
    {Msg::NameNotText,
     "This file cannot be queued: its name is not valid text in the system's encoding.\n%1",
     "Diese Datei kann nicht in die Queue: ihr Name ist im Zeichensatz des Systems kein "
     "gültiger Text.\n%1"},
    {Msg::NameNul, "This file cannot be queued: its name holds a NUL character.\n%1",
     "Diese Datei kann nicht in die Queue: ihr Name enthält ein NUL-Zeichen.\n%1"},
    {Msg::MoreRefusals, "... and %1 more files that cannot be queued.",
     "... und %1 weitere Dateien, die nicht in die Queue können."},
    {Msg::AutozipDisabled,
     "The selected files are too big.\nYou disabled Auto-Zip to compress and upload files "
     "automatically.\nCheck your settings.",
     "Die gewählten Dateien sind zu groß.\nSie haben Auto-Kompression zur automatischen "
     "Komprimierung und Upload der Dateien deaktiviert.\nÜberprüfen Sie ihre Einstellungen."},
    {Msg::OverLimitQuestion,
     "Some files are bigger than your adjusted limit.\nShall these files be uploaded though?",
     "Einige Dateien sind größer als Ihr eingestelltes Limit.\nSollen sie trotzdem hochgeladen "
     "werden?"},
    {Msg::NotTooBig, "Not too big for Vondrix ..", "Nicht zu groß für Vondrix .."},
    {Msg::CompressionDone, "Compression done", "Archivierung fertig"},
    {Msg::SplitDone, "Splitting done", "Zerteilung  fertig"},
    {Msg::CompressionFailed, "Compression failed", "Archivierung fehlgeschlagen"},
    {Msg::PackFailed, "\"%1\" could not be packed, so nothing of it is uploaded.\n%2",
     "„%1“ konnte nicht gepackt werden, daher wird nichts davon hochgeladen.\n%2"},
    {Msg::ArchiverExitCode, "The archiver ended with exit code %1.",
     "Das Packprogramm endete mit dem Exit-Code %1."},
    {Msg::ArchiverCrashed, "The archiver ended abnormally.", "Das Packprogramm endete unerwartet."},
    {Msg::ArchiverNotStarted, "The archiver could not be started: %1",
     "Das Packprogramm konnte nicht gestartet werden: %1"},
    {Msg::ArchiveNameTaken, "There is no free archive name beside %1.",
     "Neben %1 ist kein Archivname mehr frei."},
    {Msg::SourceChanged, "The file %1 changed while it was packed.",
     "Die Datei %1 wurde während des Packens verändert."},
    {Msg::VolumeMissing, "Volume %1 of %2 is missing.", "Teil %1 von %2 fehlt."},
    {Msg::ArchiveMissing, "The archiver left no file %1.",
     "Das Packprogramm hat keine Datei %1 hinterlassen."},
    {Msg::NotPacked, "Not packed: %1", "Nicht gepackt: %1"},
    {Msg::UploadedNotAll, "Uploaded, except: %1", "Hochgeladen, außer: %1"},
    {Msg::AccountExpiredQuestion, "Your account expired! Do you want to upload though ?",
     "Ihr Account ist abgelaufen, wollen Sie trotzdem hochladen ?"},
    {Msg::AccountExpiredCaption, "Account Expired!", "Account Abgelaufen!"},
    {Msg::Speed, "Speed:", "Geschwindigkeit:"},
    {Msg::PremiumNotFound, "Premium account not found!", "Premium Account nicht gefunden!"},
    {Msg::PremiumWrongPassword, "Invalid premium password!", "Falsches Premium-Passwort!"},
    {Msg::PremiumExpired, "Premium account expired!", "Premium Account abgelaufen!"},
    {Msg::TrovianNotFound, "Trovians account not found!", "Trovian Account nicht gefunden!"},
    {Msg::TrovianWrongPassword, "Invalid trovians password!", "Falsches Trovian-Passwort!"},
    {Msg::TooManyWrongPasswords, "Too many wrong passwords!",
     "Zu viele falsche Passwort-Eingaben!"},
    {Msg::CompressOnlyChoice, "Compress file(s) only", "Datei(en) nur komprimieren"},
    {Msg::CompressAndSplitChoice, "Compress and split file(s)", "Komprimieren und zerteilen"},
    {Msg::SplitPartSizeLabel, "Split partsize:", "Teilgröße:"},
    {Msg::CompressionLevelLabel, "Compression:", "Kompression:"},
    {Msg::LevelStoreLabel, "(store)", "(keine)"},
    {Msg::LevelStrongLabel, "(strong)", "(stark)"},
    {Msg::ArchivePasswordLabel, "Password:", "Passwort:"},
    {Msg::CancelButton, "Cancel", "Abbrechen"},
    {Msg::DefaultCompressionTitle, " Default compression settings",
     " Standard Komprimierungseinstellungen"},
    {Msg::FileCompressionTitle, " Compression settings for \"%s\"",
     " Komprimierungseinstellungen für \"%s\""},
    {Msg::ArchiveNameLabel, "Archive name:", "Archivname:"},
    {Msg::UpdateQuestion, "A new update is available.\nDo you wish to Auto-Update your version?",
     "Ein neues Update ist verfügbar.\nMöchten Sie ihre Version automatisch updaten?"},
    {Msg::UpdateCaption, "Auto-Update", "Automatisches Update"},
    {Msg::UpdateInstalled,
     "A new version (%s) is available.\nPlease update the program with your package manager.",
     "Eine neue Version (%s) ist verfügbar.\nBitte aktualisieren Sie das Programm mit Ihrer "
     "Paketverwaltung."},
    {Msg::UpdateInstalledCaption, "New version", "Neue Version"},
    {Msg::AllUploaded, "All files uploaded.", "Alle Dateien hochgeladen."},
    {Msg::AbortDone, "Upload successfully aborted.", "Upload abgebrochen."},
    {Msg::LabelFile, "File:", "Datei:"},
    {Msg::LabelDownload, "DownloadLink:", "DownloadLink:"},
    {Msg::LabelDelete, "DeleteLink:", "LöschLink:"},
    {Msg::LabelUploaded, "Uploaded:", "Hochgeladen:"},
    {Msg::LabelSize, "File-Size:", "Dateigröße:"},
    {Msg::Reconnecting, "Trying reconnect every 30 seconds", "Wiederverbindung alle 30 Sekunden"},
    {Msg::Measuring, "Measuring Speed ..", "Messe Geschwindigkeit .."},
    {Msg::AccountChecking, "Checking the account ..", "Prüfe den Account .."},
    {Msg::AccountUnchecked, "Account not checked, new try every 30 seconds",
     "Account nicht geprüft, neuer Versuch alle 30 Sek."},
    {Msg::CloseQuestion, "There are active uploads\nDo you really want to abort and close ?",
     "Es werden noch Dateien hochgeladen.\nWollen Sie das Programm wirklich schließen ?"},
    {Msg::ConfirmCaption, "Confirmation required", "Bestätigung notwendig"},
    {Msg::ShutdownQuestion,
     "Do You really want to shutdown the computer when all uploads are done ?",
     "Wollen Sie den Computer nach erfolgreichem Upload wirklich herunterfahren ?"},
    {Msg::NoArchiver, "The application for archiving files could not be found. Process aborted.",
     "Der angegebene Pfad zum Packprogramm ist fehlerhaft. Aktion abgebrochen."},
    {Msg::MenuCopy, "Copy", "Kopieren"},
    {Msg::MenuClear, "Clear", "Leeren"},
    {Msg::MenuSave, "Save", "Speichern"},
    {Msg::MenuCopyAs, "Copy All As ..", "Kopiere alle als .."},
    {Msg::RemovePrefix, "Remove ", "Lösch- "},
    {Msg::Ready, "Ready for uploading ..", "Bereit zum Hochladen .."},
    {Msg::SettingUnusable,
     "settings.ini: \"%1\" is no valid value for %2 in [%3]; the default is used.",
     "settings.ini: \"%1\" ist kein gültiger Wert für %2 in [%3]; es gilt der Standardwert."},
    {Msg::SettingsNotUsed,
     "settings.ini is not used (%1); the defaults apply and the file is left as it is.",
     "settings.ini wird nicht verwendet (%1); es gelten die Standardwerte, die Datei bleibt "
     "unverändert."},
    {Msg::SettingsBadEncoding, "its text encoding cannot be read",
     "ihre Textkodierung ist nicht lesbar"},
    {Msg::FileNotRegular, "it is not a regular file", "es ist keine normale Datei"},
    {Msg::FileTooLarge, "it is larger than %1 MB", "sie ist größer als %1 MB"},
    {Msg::FileUnreadable, "it cannot be read: %1", "sie ist nicht lesbar: %1"},
    {Msg::FileNotUsed, "%1 is not used (%2); it is left as it is.",
     "%1 wird nicht verwendet (%2); die Datei bleibt unverändert."},
    {Msg::AppDirReadOnly,
     "The program folder %1 cannot be written: settings, the upload history and the saved "
     "queue are not kept. Uploads still work.",
     "In den Programmordner %1 kann nicht geschrieben werden: Einstellungen, Upload-Verlauf und "
     "gespeicherte Warteschlange werden nicht behalten. Hochladen geht trotzdem."},
    {Msg::SettingsNotSaved,
     "The settings could not be saved (%1); they stay in force until the program ends.",
     "Die Einstellungen konnten nicht gespeichert werden (%1); sie gelten, bis das Programm "
     "endet."},
    {Msg::QueueNotSaved, "The queue could not be saved for the next start (%1).",
     "Die Warteschlange konnte nicht für den nächsten Start gespeichert werden (%1)."},
    {Msg::LinksFileNotWritten, "The download link could not be added to the links file (%1).",
     "Der Download-Link konnte nicht in die Linkdatei geschrieben werden (%1)."},
    {Msg::RowRefused, "%1 was taken out of the queue: %2",
     "%1 wurde aus der Warteschlange genommen: %2"},
    {Msg::FileGone, "it is no longer there", "sie ist nicht mehr vorhanden"},
    {Msg::AccountStopped,
     "Uploading stopped: %1 Check the account's name and password on the Login page of the "
     "settings (after too many wrong passwords, wait an hour), or switch uploading with the "
     "account off there. The queue is kept.",
     "Hochladen angehalten: %1 Bitte Kontoname und Passwort auf der Seite Login der "
     "Einstellungen prüfen (nach zu vielen falschen Passwörtern eine Stunde warten) oder das "
     "Hochladen mit Konto dort ausschalten. Die Warteschlange bleibt erhalten."},
    {Msg::RowServiceRefused, "Refused", "Abgelehnt"},
    {Msg::RunEndSomeRefused, "%1 of %2 files uploaded, %3 refused.",
     "%1 von %2 Dateien hochgeladen, %3 abgelehnt."},
    {Msg::CloseUnsavedLinks,
     "The upload history could not be written: the links of %1 upload(s) are only in the links "
     "box (History page) and are lost when the program closes. Save them there with \"Save all\" "
     "first.\n\nClose anyway?",
     "Der Upload-Verlauf konnte nicht geschrieben werden: Die Links von %1 Upload(s) stehen nur im "
     "Linkfeld (Seite Log) und gehen beim Beenden verloren. Bitte dort zuerst mit \"Alles "
     "speichern\" sichern.\n\nTrotzdem beenden?"},
    {Msg::AppHelp,
     "Usage: vondrix-uploader [PATH]... [-links:FILE] [-quit]\n"
     "Uploads files to the Vondrix file-hosting service, in a window.\n"
     "\n"
     "  PATH          a file to queue; a folder queues every file directly inside it\n"
     "  -links:FILE   add every download link obtained later to the text file FILE\n"
     "  -quit         toggle \"Quit after Upload\"\n"
     "  --help        show this text and end\n"
     "  --version     show the program's version and end\n"
     "\n"
     "The arguments are taken in the order given. While the program runs, a copy\n"
     "started with arguments hands them to it and ends.\n"
     "For uploads without a window, see vondrix-upload.\n",
     "Aufruf: vondrix-uploader [PFAD]... [-links:DATEI] [-quit]\n"
     "Lädt Dateien zum Filehoster Vondrix hoch, in einem Fenster.\n"
     "\n"
     "  PFAD          eine Datei für die Warteschlange; ein Ordner stellt jede Datei\n"
     "                direkt darin in die Warteschlange\n"
     "  -links:DATEI  jeden später erhaltenen Download-Link an die Textdatei DATEI\n"
     "                anhängen\n"
     "  -quit         \"Beenden nach Upload\" umschalten\n"
     "  --help        diesen Text zeigen und enden\n"
     "  --version     die Version des Programms zeigen und enden\n"
     "\n"
     "Die Argumente werden in der angegebenen Reihenfolge genommen. Läuft das\n"
     "Programm schon, gibt eine mit Argumenten gestartete Kopie sie ihm weiter und\n"
     "endet.\n"
     "Zum Hochladen ohne Fenster siehe vondrix-upload.\n"},
    {Msg::FileOverLimit, "The file is larger than 100 MB now.",
     "Die Datei ist jetzt größer als 100 MB."},
    {Msg::ServiceTooLarge, "The service refused the file as too large.",
     "Der Dienst hat die Datei als zu groß abgelehnt."},
    {Msg::PasswordUnopened,
     "The stored password cannot be opened on this computer (its key is missing). Please enter "
     "your password again.",
     "Das gespeicherte Passwort lässt sich auf diesem Computer nicht öffnen (der Schlüssel "
     "fehlt). Bitte geben Sie Ihr Passwort erneut ein."},
    {Msg::ProxyPasswordUnopened,
     "The stored proxy password cannot be opened on this computer. Please enter it again.",
     "Das gespeicherte Proxy-Passwort lässt sich auf diesem Computer nicht öffnen. Bitte geben "
     "Sie es erneut ein."},
    {Msg::PanelEnterPassword, "Please enter password again", "Bitte Passwort neu eingeben"},
    {Msg::QueueEmpty, "Drop files here or add manually ..", "Datei(en) hier reinziehen .."},
    {Msg::ColFilename, "Filename", "Dateiname"},
    {Msg::ColDate, "Date", "Datum"},
    {Msg::ColTime, "Time", "Uhrzeit"},
    {Msg::HistoryEmpty,
     "There are no entries - ensure that the history is enabled and upload a file ..",
     "Keine Einträge vorhanden - Aktiviere die History und lade eine Datei hoch .."},
    {Msg::ColSize, "Size", "Größe"},
    {Msg::TabSettings, "Settings", "Optionen"},
    {Msg::TabAbout, "About", "Info"},
    {Msg::TabHistory, "History", "Log"},
    {Msg::LoginHead1, "This option is available for registered members of Vondrix.",
     "Diese Option ist nur für registrierte Anwender."},
    {Msg::LoginHead2, "Enable this option and type your Login-Data to upload the files",
     "Aktivieren Sie diese Option und geben Sie ihre Login-Daten ein,"},
    {Msg::LoginHead3, "into your Premium- or Trovian's-Zone to collect points and links.",
     "um Dateien in die Premium- oder Trovian's-Zone hochzuladen."},
    {Msg::LoginUser, "Username:", "Benutzer:"},
    {Msg::LoginPassword, "Password:", "Passwort:"},
    {Msg::GeneralHead1, "Here you can set general options.",
     "Hier können Sie allgemeine Einstellungen ändern."},
    {Msg::GeneralHead2, "All settings are saved in a separate file in your install folder.",
     "Alle Einstellungen werden im Installationsordner gespeichert."},
    {Msg::OptHistory, "Enable history (save upload info)", "Uploads protokollieren"},
    {Msg::OptAutozip, "Auto-Archive files bigger than", "Autom. Packen von Dateien"},
    {Msg::OptTray, "Always minimize to tray", "Programm zur Uhr minimieren"},
    {Msg::UploadHead1, "Options about your upload.", "Optionen für das Hochladen."},
    {Msg::UploadHead2, "All changes are automaticly saved without a single button click.",
     "Alle Änderungen werden komplett automatisch gespeichert."},
    {Msg::MaxRate, "Max. Upload Rate:", "Max. Upload Rate:"},
    {Msg::MaxRateUnit, "KB/s (0: unlimited)", "KB/s (0: unlimitiert)"},
    {Msg::Network, "Default Upload Network:", "Standard Uploadnetzwerk:"},
    {Msg::OptFileOnTop, "Active file on top in Upload Queue", "Aktive Datei immer oben"},
    {Msg::DisplayHead1, "This options are for the display of the program.",
     "Diese Optionen bestimmt die Darstellung des Programms."},
#ifdef Q_OS_WIN
    {Msg::DisplayHead2, "Remember: Alpha-Blend is only available on windows XP or higher.",
     "Alpha-Blend ist nur unter Windows XP oder höher verfügbar."},
#else
    {Msg::DisplayHead2,
     "Remember: transparency is only available with a compositing window manager.",
     "Transparenz ist nur mit einem Compositing-Fenstermanager verfügbar."},
#endif
    {Msg::OptAlphablend, "Enable Alpha-Blend (transparency)",
     "Aktiviere Alpha-Blend (Transparenz)"},
    {Msg::TabGeneral, "General", "Allgemein"},
    {Msg::TabUpload, "Upload", "Upload"},
    {Msg::TabDisplay, "Display", "Anzeige"},
    {Msg::OptStayOnTop, "Always Stay on Top", "Immer im Vordergrund"},
#ifdef Q_OS_WIN
    {Msg::OptContextMenu, "Windows context menu", "Windows Kontextmenü"},
#else
    {Msg::OptContextMenu, "Context menu of the file manager", "Kontextmenü des Dateimanagers"},
#endif
    {Msg::OptSaveQueue, "Save unfinished upload queue entries",
     "Unfertige Uploads der Queue speichern"},
    {Msg::OptNotify, "Notify me on upload finished", "Hinweisfenster wenn Upload komplett"},
    {Msg::ConnectionHead1, "Here you can change specific connection details.",
     "Hier können Sie spezifische Verbindungsdetails einstellen."},
    {Msg::ConnectionHead2, "Please note these values are depending on your connection.",
     "Beachten Sie, dass diese von Ihrer Verbindung abhängig sind."},
    {Msg::ProxyHead1, "Change your proxy details here.",
     "Hier können Sie einen Proxy-Server einstellen."},
    {Msg::ProxyHead2, "All settings are saved in a seperate file in your install folder.",
     "Alle Änderungen werden komplett automatisch gespeichert."},
    {Msg::OptProxy, "Enable Proxyserver", "Proxyserver aktivieren"},
    {Msg::OptProxyAuth, "Basic Authentication", "Autentifizierung"},
    {Msg::ProxyPassword, "Password:", "Passwort:"},
    {Msg::TabConnection, "Connection", "Verbindung"},
    {Msg::OptAutoUpload, "Start upload automatically", "Upload automatisch starten"},
    {Msg::OptSound, "Play sound on upload finished", "Sound abspielen wenn Upload komplett"},
    {Msg::LoginButton, "Apply && Login", "Anmelden"},
    {Msg::ResetButton, "Reset", "Reset"},
    {Msg::HistoryDelete, "Delete Selected", "Gewählte Einträge löschen"},
    {Msg::HistoryClear, "Clear history", "Log leeren"},
    {Msg::MenuUpload, "Upload", "Hochladen"},
    {Msg::MenuShutdown, "Shutdown after upload", "PC Herunterfahren nach Upload"},
    {Msg::MenuAbort, "Abort upload", "Upload abbrechen"},
    {Msg::MenuCopyAll, "Copy all", "Alles kopieren"},
    {Msg::MenuCopyDownload, "All DownloadLinks", "Alle DownloadLinks"},
    {Msg::MenuCopyRemove, "All RemoveLinks", "Alle LöschLinks"},
    {Msg::QueueDeleteSelected, "Delete Selected", "Lösche ausgewählte Einträge"},
    {Msg::QueueDeleteAll, "Delete All", "Lösche gesamte Liste"},
    {Msg::QueueMove, "Move File", "Datei Verschieben"},
    {Msg::QueueUp, "Up", "Hoch"},
    {Msg::QueueDown, "Down", "Runter"},
    {Msg::HistoryReadAll, "Read All", "Alle Lesen"},
    {Msg::MenuSaveAll, "Save all", "Alles speichern"},
    {Msg::MenuSaveDownload, "All Downloadlinks", "Alle Downloadlinks"},
    {Msg::MenuSaveRemove, "All Removelinks", "Alle Löschlinks"},
    {Msg::MenuSaveBoth, "All Download- && Removelinks", "Alle Download- && Löschlinks"},
    {Msg::SaveFilterHtml, "HTML file (*.html)", "HTML-Datei (*.html)"},
    {Msg::SaveFilterBbcode, "BBCode text (*.bbcode.txt)", "BBCode-Text (*.bbcode.txt)"},
    {Msg::SaveFilterMarkdown, "Markdown file (*.md)", "Markdown-Datei (*.md)"},
    {Msg::FilterAllFiles, "All Filetypes (*)", "Alle Dateitypen (*)"},
    {Msg::FilterWaveFiles, "Wave files (*.wav)", "Wave-Dateien (*.wav)"},
    {Msg::FilterArchiver, "Archiver (%1)", "Packprogramm (%1)"},
    {Msg::ColPassword, "Password", "Passwort"},
    {Msg::EtaPanel, "ETA: %1", "Restzeit: %1"},
    {Msg::HoursUnit, "hrs", "Std."},
    {Msg::CopyDownloadLink, "Copy download link", "Download-Link kopieren"},
    {Msg::CopyDeleteLink, "Copy delete link", "Lösch-Link kopieren"},
    {Msg::OpenDownloadPage, "Open download page", "Download-Seite öffnen"},
    {Msg::DownloadLinkCopied, "Download link copied to the clipboard",
     "Download-Link in die Zwischenablage kopiert"},
    {Msg::DeleteLinkCopied, "Delete link copied to the clipboard",
     "Lösch-Link in die Zwischenablage kopiert"},
    {Msg::HistorySearch, "&Search:", "&Suchen:"},
    {Msg::HistorySearchHint, "File name, link or date", "Dateiname, Link oder Datum"},
    {Msg::HistoryShownCount, "%1 of %2 entries", "%1 von %2 Einträgen"},
    {Msg::HistoryUndo, "&Undo Deletion", "Löschen &rückgängig machen"},
    {Msg::HistoryUndoChanged,
     "%1 was replaced since the entries were removed; they were not put back.",
     "%1 wurde seit dem Löschen ersetzt; die Einträge wurden nicht wiederhergestellt."},
    {Msg::TrayRestore, "Restore", "Wiederherstellen"},
    {Msg::TrayExit, "Exit", "Beenden"},
    {Msg::HistoryReadSelected, "Read Selected", "Ausgewählte Lesen"},
    {Msg::MenuCopyBoth, "All Download- && Removelinks", "Alle Download- && Löschlinks"},
    {Msg::MenuQuit, "Quit after Upload", "Beenden nach Upload"},
    {Msg::AboutMoreInfo, "Further information can be found in the imprint on",
     " Weitere Informationen auf unserer Website unter:"},
    {Msg::NotifyLine1, "The Upload has finished", "Alle Dateien aus der Queue"},
    {Msg::NotifyLine2, "uploading all files in queue.", "wurden erfolgreich hochgeladen"},
    {Msg::OptCopyLinks, "Copy the download links to the clipboard when the run ends",
     "Download-Links am Ende des Uploads in die Zwischenablage kopieren"},
    {Msg::OptSimultaneous, "Simultaneous uploads:", "Gleichzeitige Uploads:"},
    {Msg::NameSimultaneous, "Number of files uploaded at the same time",
     "Anzahl der gleichzeitig hochgeladenen Dateien"},
    {Msg::OptDesktopNotify, "Use the desktop's notifications",
     "Benachrichtigungen des Desktops verwenden"},
    {Msg::LinksCopied, "The download links are on the clipboard.",
     "Die Download-Links sind in der Zwischenablage."},
    {Msg::RetryIn, "Trying reconnect in %1 minutes", "Wiederverbindung in %1 Minuten"},
    {Msg::RetryInOneMinute, "Trying reconnect in 1 minute", "Wiederverbindung in 1 Minute"},
    {Msg::MenuPause, "Pause", "Pause"},
    {Msg::MenuPauseNow, "Pause now", "Sofort pausieren"},
    {Msg::MenuResume, "Resume", "Fortsetzen"},
    {Msg::Paused, "Paused", "Pausiert"},
    {Msg::MayHaveArrived, "%1 may have reached the service already; its links are not known.",
     "%1 hat den Dienst vielleicht schon erreicht; seine Links sind nicht bekannt."},
    {Msg::HintAutoUpload,
     "If you enable this option files are uploaded immediately\rwhen you add them to the upload "
     "queue",
     "Wenn Sie diese Option wählen, werden die Dateien, die Sie in\rdie Uploadliste hinzufügen, "
     "sofort hochgeladen"},
#ifdef Q_OS_WIN
    {Msg::HintContextMenu,
     "If you select this an option will be added to the\rWindows context menu (rightclick) with "
     "which you\rcan upload files automatically with the Vondrix Uploader",
     "Wenn Sie dies anwählen wird eine Option ins Windows Kontextmenü\r(Rechtsklick) integriert, "
     "womit Sie Dateien automatisch mit dem\rVondrix Uploader hochladen können"},
#else
    {Msg::HintContextMenu,
     "If you select this an option will be added to the\rcontext menu of the file manager "
     "(rightclick) with\rwhich you can upload files automatically with the Vondrix Uploader",
     "Wenn Sie dies anwählen wird eine Option ins Kontextmenü des Dateimanagers\r(Rechtsklick) "
     "integriert, womit Sie Dateien automatisch mit dem\rVondrix Uploader hochladen können"},
#endif
    {Msg::HelpSendBuffer,
     "The send buffer-size is important for the way you upload files.\rA fast connections needs "
     "higher values than a slow connection.\rThis option sets the packetsize of your uploads.",
     "Die Send Buffer Size ist wichtig um Daten richtig hochzuladen.\rEine schnelle Verbindung "
     "benötigt höhere Werte, als eine langsamere.\rDiese Option ändert die Paketgröße des "
     "Uploads."},
    {Msg::HelpRecvBuffer,
     "The receive buffer-size is important to refresh the status values.\rThe higher this value, "
     "the more time takes it to update the status.\rThis option sets the packetsize that you must "
     "receive until the next refresh.",
     "Die Receive Buffer Size ist wichtig, um den Fortschritt zu aktualisieren.\rDesto höher "
     "dieser Wert, desto höher ist der aktualisierungsintervall.\rDiese Option ändert die "
     "Paketgröße, die bis zur nächsten Aktualisierung empfangen werden muss."},
    {Msg::HelpNetwork,
     "The carrier is important for improving your upload-speed.\rOur servers have a several "
     "upload-carriers with different ports.\rChoose the fastest for your connection to upload as "
     "fast as possible.",
     "Der Carrier ist wichtig, um die bestmögliche Geschwindigkeit zu erreichen.\rUnsere Server "
     "verfügen über mehrere upload-carrier auf verschiedenen Ports.\rDie Höchstgeschwindigkeit "
     "über einen Carrier hängt von der Verbindung ab."},
    {Msg::TlsUntrusted,
     "Secure connection refused: the server's certificate is not from a trusted authority",
     "Sichere Verbindung abgelehnt: das Zertifikat des Servers ist nicht vertrauenswürdig"},
    {Msg::TlsWrongHost,
     "Secure connection refused: the server's certificate is for another host name",
     "Sichere Verbindung abgelehnt: das Zertifikat des Servers gilt für einen anderen "
     "Hostnamen"},
    {Msg::TlsExpired, "Secure connection refused: the server's certificate has expired",
     "Sichere Verbindung abgelehnt: das Zertifikat des Servers ist abgelaufen"},
    {Msg::TlsHandshake, "Secure connection failed: the server did not complete the TLS handshake",
     "Sichere Verbindung fehlgeschlagen: der Server hat den TLS-Handshake nicht abgeschlossen"},
    {Msg::TlsCafile, "Secure connection failed: the certificate file (cafile) cannot be read",
     "Sichere Verbindung fehlgeschlagen: die Zertifikatsdatei (cafile) ist nicht lesbar"},
    {Msg::TlsDowngrade, "Refused: a secure address redirected to unencrypted HTTP",
     "Abgelehnt: eine sichere Adresse leitete auf unverschlüsseltes HTTP um"},
    {Msg::CheckPremium, "Premium account check", "Premium-Kontoprüfung"},
    {Msg::CheckTrovian, "Trovian account check", "Trovian-Kontoprüfung"},
    {Msg::CheckServer, "Server information", "Serverinformation"},
    {Msg::PasswordUnencrypted,
     "The service is reached over plain HTTP: this password travels unencrypted.",
     "Der Dienst wird über einfaches HTTP erreicht: dieses Passwort wird unverschlüsselt "
     "übertragen."},
    {Msg::ButtonUpload, "Upload", "Hochladen"},
    {Msg::ButtonAbort, "Abort", "Abbrechen"},
    {Msg::ButtonAdd, "Add", "Hinzufügen"},
    {Msg::ButtonDelete, "Delete", "Löschen"},
    {Msg::ButtonLinks, "Links", "Links"},
    {Msg::AddFiles, "Add Files...", "Dateien hinzufügen..."},
    {Msg::AddFolder, "Add Folder...", "Ordner hinzufügen..."},
    {Msg::AddPaste, "Paste Files", "Dateien einfügen"},
    {Msg::ColNumber, "#", "#"},
    {Msg::ColStatus, "Status", "Status"},
    {Msg::ColEta, "ETA", "Restzeit"},
    {Msg::ColDetails, "Details", "Details"},
    {Msg::OptCheckUpdate, "Check for updates on startup", "Beim Start nach Updates suchen"},
    {Msg::SendBufferLabel, "Send Buffer Size:", "Sendepuffer:"},
    {Msg::RecvBufferLabel, "Receive Buffer Size:", "Empfangspuffer:"},
    {Msg::GetAccount, "Get an Account!", "Account anlegen!"},
    {Msg::ArchiverLabel, "WinRar:", "Packprogramm:"},
    {Msg::LoginType, " Login-Type ", " Login-Art "},
    {Msg::LoginTypePremium, "Premium Account", "Premium-Account"},
    {Msg::LoginTypeTrovian, "Trovian's Account", "Trovian-Account"},
    {Msg::LanguageGroup, " Language ", " Sprache "},
    {Msg::ProxyServer, "Server:", "Server:"},
    {Msg::ProxyPort, "Port:", "Port:"},
    {Msg::ProxyUser, "Username:", "Benutzer:"},
    {Msg::SizeUnitMb, "MB", "MB"},
    {Msg::MenuDownloadHtml, "Download HTML Links", "Download- HTML Links"},
    {Msg::MenuDownloadBbcode, "Download BBCode Links", "Download- BBCode Links"},
    {Msg::MenuDownloadMarkdown, "Download Markdown Links", "Download- Markdown Links"},
    {Msg::NotifyTitle, "Upload Finished", "Upload abgeschlossen"},
    {Msg::BufferDialUp, "8192 Bytes (Dial-Up)", "8192 Bytes (Modem)"},
    {Msg::BufferNormal, "32768 Bytes (Normal)", "32768 Bytes (Normal)"},
    {Msg::BufferBroadband, "512000 Bytes (Broadband)", "512000 Bytes (Breitband)"},
    {Msg::BufferLeased, "1024000 Bytes (Leased)", "1024000 Bytes (Standleitung)"},
    {Msg::HelpSendBufferTitle, "Send Buffer-Size", "Sendepuffer-Größe"},
    {Msg::HelpRecvBufferTitle, "Receive Buffer-Size", "Empfangspuffer-Größe"},
    {Msg::HelpNetworkTitle, "Default Upload-Network", "Standard-Uploadnetzwerk"},
    {Msg::FreeUser, "Free User", "Gratis-Nutzer"},
    {Msg::AboutVersion, "Version %1", "Version %1"},
    {Msg::AboutSupport, "Support", "Support"},
    {Msg::NamePages, "Pages", "Seiten"},
    {Msg::NameSettingsPages, "Settings pages", "Einstellungsseiten"},
    {Msg::NameQueue, "Upload queue", "Upload-Queue"},
    {Msg::NameHistory, "History", "Log"},
    {Msg::NameLinksBox, "Links of the uploads", "Links der Uploads"},
    {Msg::NameDebugBox, "Messages", "Meldungen"},
    {Msg::NameTransparency, "Transparency", "Transparenz"},
    {Msg::NameAutozipSize, "Auto-Archive size in MB", "Packen ab Größe in MB"},
    {Msg::NameHelpSendBuffer, "Help on the send buffer size", "Hilfe zum Sendepuffer"},
    {Msg::NameHelpRecvBuffer, "Help on the receive buffer size", "Hilfe zum Empfangspuffer"},
    {Msg::NameHelpNetwork, "Help on the upload network", "Hilfe zum Uploadnetzwerk"},
    {Msg::NameArchiverBrowse, "Choose the archiver", "Packprogramm wählen"},
    {Msg::NameStatusBar, "Status bar", "Statusleiste"},
    {Msg::NameCloseNotification, "Close", "Schließen"},
    {Msg::DescUpload, "Starts uploading the queued files (Ctrl+Return)",
     "Startet das Hochladen der Dateien in der Queue (Strg+Eingabe)"},
    {Msg::DescAbort, "Aborts or pauses the upload", "Bricht das Hochladen ab oder pausiert es"},
    {Msg::DescAdd, "Adds files (Ctrl+O), a folder (Ctrl+Shift+O) or copied files (Ctrl+V)",
     "Fügt Dateien (Strg+O), einen Ordner (Strg+Umschalt+O) oder kopierte Dateien (Strg+V) "
     "hinzu"},
    {Msg::DescDelete, "Removes the selected files from the queue (Delete)",
     "Entfernt die gewählten Dateien aus der Queue (Entf)"},
    {Msg::DescLinks, "Shows the links of this run on the History page",
     "Zeigt die Links dieses Uploads auf der Seite Log"},
    {Msg::DescQueue, "The files to upload; arrow keys move, Delete removes, Menu key opens the menu",
     "Die Dateien zum Hochladen; Pfeiltasten bewegen, Entf entfernt, die Menütaste öffnet das "
     "Menü"},
    {Msg::DescHistory, "Uploads so far; Return or a click on Details shows the links",
     "Bisherige Uploads; Eingabe oder ein Klick auf Details zeigt die Links"},
    {Msg::RowProgress, "%1: %2", "%1: %2"},
    {Msg::ErrorAnnounce, "Error: %1", "Fehler: %1"},
    {Msg::DropHere, "Drop to add to the queue", "Loslassen zum Hinzufügen"},
    {Msg::CliDescription,
     "Uploads files to the Vondrix service with the settings of the Vondrix Uploader and "
     "prints, for every file, its download link and its delete link.",
     "Lädt Dateien mit den Einstellungen des Vondrix Uploaders zum Vondrix-Dienst hoch und "
     "gibt für jede Datei ihren Download-Link und ihren Lösch-Link aus."},
    {Msg::CliFilesArgument, "Files to upload; a folder stands for the files in it.",
     "Hochzuladende Dateien; ein Ordner steht für die Dateien darin."},
    {Msg::CliOptJson, "Print one JSON object per file instead of the two links.",
     "Für jede Datei ein JSON-Objekt statt der beiden Links ausgeben."},
    {Msg::CliOptRetries, "Try a failed upload again at most N times (default: until it works).",
     "Einen fehlgeschlagenen Upload höchstens N-mal wiederholen (Vorgabe: bis er gelingt)."},
    {Msg::CliOptNoHistory, "Do not record the uploads in history.dat.",
     "Die Uploads nicht in history.dat eintragen."},
    {Msg::CliOptLinksFile, "Also append every download link to the file PATH.",
     "Jeden Download-Link auch an die Datei PATH anhängen."},
    {Msg::CliOptSettings, "Take settings.ini and history.dat from the program folder PATH.",
     "settings.ini und history.dat aus dem Programmordner PATH nehmen."},
    {Msg::CliOptQuiet, "Show no progress; only errors.", "Keinen Fortschritt zeigen, nur Fehler."},
    {Msg::CliOptParallel,
     "Upload up to N files at the same time, 1 to 8 (default: simultaneous= in settings.ini, "
     "else 1).",
     "Bis zu N Dateien gleichzeitig hochladen, 1 bis 8 (Vorgabe: simultaneous= in "
     "settings.ini, sonst 1)."},
    {Msg::CliNoFiles, "No file given.", "Keine Datei angegeben."},
    {Msg::CliBadRetries, "--retries takes a whole number of 0 or more: %1",
     "--retries braucht eine ganze Zahl ab 0: %1"},
    {Msg::CliBadParallel, "--parallel takes a whole number from 1 to %2: %1",
     "--parallel braucht eine ganze Zahl von 1 bis %2: %1"},
    {Msg::CliNoFolder, "The program folder does not exist: %1",
     "Den Programmordner gibt es nicht: %1"},
    {Msg::CliMissing, "No such file or folder: %1", "Datei oder Ordner nicht gefunden: %1"},
    {Msg::CliNotRegular,
     "This file cannot be queued: it is no regular file (a pipe, a socket or a device).\n%1",
     "Diese Datei kann nicht in die Queue: sie ist keine gewöhnliche Datei (eine Pipe, ein "
     "Socket oder ein Gerät).\n%1"},
    {Msg::CliTooBig,
     "This file is bigger than 100 MB: upload it with the window, which packs it into "
     "smaller archives.\n%1",
     "Diese Datei ist größer als 100 MB: laden Sie sie mit dem Fenster hoch, das sie in "
     "kleinere Archive packt.\n%1"},
    {Msg::CliUploaded, "%1: uploaded, %2 MB in %3 s", "%1: hochgeladen, %2 MB in %3 s"},
    {Msg::CliRetrying, "%1: %2 - trying again in %3", "%1: %2 - neuer Versuch in %3"},
    {Msg::CliFailed, "Not uploaded: %1: %2", "Nicht hochgeladen: %1: %2"},
    {Msg::CliGaveUp, "given up after %1 tries", "nach %1 Versuchen aufgegeben"},
    {Msg::CliInterrupted, "Interrupted; not uploaded: %1", "Abgebrochen; nicht hochgeladen: %1"},
    {Msg::CliSummary, "%1 of %2 files not uploaded.", "%1 von %2 Dateien nicht hochgeladen."},
    {Msg::CliAll, "all", "gesamt"},
    {Msg::CliRefused, "The account cannot be used", "Das Konto kann nicht benutzt werden"},
    {Msg::CliGaveUpOnce, "given up after 1 try", "nach 1 Versuch aufgegeben"},
    {Msg::CliOutputFailed, "%1: its links could not be written to standard output: %2",
     "%1: die Links konnten nicht in die Standardausgabe geschrieben werden: %2"},
    {Msg::CliMaybeReceived,
     "Interrupted after the whole file was sent; the service may have received it (its links "
     "are unknown): %1",
     "Abgebrochen, nachdem die ganze Datei gesendet war; der Dienst hat sie vielleicht "
     "empfangen (ihre Links sind unbekannt): %1"},
    {Msg::CliPlainHttp,
     "Warning: the account's password is sent unencrypted (plain HTTP) to %1; give the site and "
     "the upload host https:// in settings.ini.",
     "Warnung: das Passwort des Kontos wird unverschlüsselt (einfaches HTTP) an %1 gesendet; "
     "geben Sie der Seite und dem Upload-Host in settings.ini https://."},
    {Msg::CliLinksFileOwn,
     "--links-file names the program's own file %1, which the links would break; choose "
     "another file.",
     "--links-file nennt die programmeigene Datei %1, die die Links beschädigen würden; wählen "
     "Sie eine andere Datei."},
    {Msg::CliSeconds, "%1 s", "%1 s"},
    {Msg::CliMinutes, "%1 min", "%1 min"},
    {Msg::CliBarSummary, "%1 files uploaded, %2 MB in %3 s",
     "%1 Dateien hochgeladen, %2 MB in %3 s"},
    {Msg::CliBarSummaryOne, "1 file uploaded, %1 MB in %2 s",
     "1 Datei hochgeladen, %1 MB in %2 s"},
};

// Rows stand in the order of Msg, so an id is its row's index.
constexpr bool rows_in_order() {
  // Compares each row's id with its position. Compressing has to be 0, TooBigCompressed 1, and so
  // on. If the rows of MenuCopy and MenuClear changed places, the loop would stop at the first of
  // them and return false; unchecked, the "Copy" entry would read "Clear". The loop runs over the
  // rows that are there, so a row missing at the very end does not show here and is left to the
  // count check below.
  for (std::size_t i = 0; i < std::size(kMessages); ++i)
    if (kMessages[i].id != static_cast<Msg>(i)) return false;
  // Reached only when every row sits at the index of its own id. This is what lets msg() and
  // use_column() work with plain indexes and no search.
  return true;
}
// The array takes its length from its rows, so a forgotten row makes it shorter and leaves no
// empty entry behind. use_column() counts up to kMessageCount and would then read past the end of
// the table. The count alone is not enough: one row given twice and another left out would still
// add up, and that case is caught by the order check.
static_assert(std::size(kMessages) == kMessageCount, "every id has one row");
// Evaluated by the compiler, so a misplaced row stops the build and costs nothing at run time. A
// new message therefore needs its row at the same place that its id has in Msg. The rows that
// differ by platform stand in #ifdef and #else branches with one row for the same id in each,
// which keeps every index equal on Windows and elsewhere; a new row of that kind needs both
// branches.
static_assert(rows_in_order(), "rows stand in the order of Msg");

// The texts that msg() hands out, decoded and ready, one for each id. It is returned by reference
// because use_column() writes into it and msg() returns references to its elements; both need the
// one shared list and not a copy.
std::vector<QString>& texts_in_force() {
  // Starts with kMessageCount empty strings, so msg() with a listed id stays within range even
  // before a language is applied and gives an empty text. The size is never changed afterwards:
  // the elements are not moved, and a reference obtained from msg() stays valid across a language
  // switch.
  static std::vector<QString> texts(kMessageCount);
  return texts;
}

// Fills the whole list from one language. The parameter is a pointer to a member of MessageRow,
// &MessageRow::english or &MessageRow::german, so the same loop serves both columns. A further
// language would need another member in MessageRow, a text for it in each row and an apply
// function of its own that passes that member.
void use_column(const char* MessageRow::*column) {
  // Must be a reference. With a copy the loop would fill a local list, and msg() would go on
  // returning the old texts.
  std::vector<QString>& texts = texts_in_force();
  // One index serves both sides, which the two static assertions above make valid. The table's
  // literals are read as UTF-8: "Größe" is 7 bytes there and becomes 5 characters, while a decoder
  // for a one-byte code page would show 7. Decoding happens once for each switch, so msg() has
  // only an index to follow. Placeholders such as %1 and %s, doubled ampersands and the \r in the
  // hints are copied as they stand; what uses the text has to deal with them.
  for (std::size_t i = 0; i < kMessageCount; ++i)
    texts[i] = QString::fromUtf8(kMessages[i].*column);
}

}  // namespace

// Uses the id as an index without a range check, so only ids listed in Msg may be passed;
// Msg::TooBigCompressed, for example, is element 1. The reference names the slot and not the
// present wording: after a switch it shows the other language, so a caller that wants to keep a
// text must copy it. Placeholders are still unfilled. Their numbers, not their places, decide what
// goes where: CliBadParallel with the arguments "9" and "8" ends in "from 1 to 8: 9". Rows with %s
// need another way of filling, because QString::arg() replaces only numbered markers.
const QString& msg(Msg id) { return texts_in_force()[static_cast<std::size_t>(id)]; }

// Gives other code the table itself with both languages side by side, whichever one is in force
// and even before one is applied. The span copies nothing and stays valid for the whole run, since
// it views a static constant array. Its rows hold the raw UTF-8 literals and not QStrings, so they
// need decoding before display, and a row's index equals its id.
std::span<const MessageRow> message_table() { return kMessages; }

// Puts English in force for both the program's texts and Qt's. It does not ask which language was
// active: a repeated call writes all texts again and runs the hook again, which makes it suitable
// for the first choice at the start as well as for a later change.
void apply_english_texts() {
  // Comes first because the steps after it can already cause texts to be read: removing the German
  // translator makes Qt send its LanguageChange event, and a handler that calls msg() then should
  // find English.
  use_column(&MessageRow::english);
  // The empty name means that no translation file is wanted: a German translator from an earlier
  // switch is removed and none takes its place. On a first start in English there is nothing to
  // remove, and the call has no effect.
  use_qt_texts({});
  // Has to stay last. The hook may read msg() and create or relabel things that show Qt's texts
  // too; run any earlier, it would pick up the language that is just being left.
  apply_captions();
}

// The counterpart of apply_english_texts(), with the same order of steps for the same reasons. It
// differs in that it depends on a file outside the program: the German of the table is compiled in
// and always at hand, while Qt's German has to be found on the system.
void apply_german_texts() {
  // Does not depend on the next step, so the program's own texts are German even where Qt's
  // translation is not installed.
  use_column(&MessageRow::german);
  // The base name of Qt's own catalogue for its base libraries in German, given without directory
  // or suffix because use_qt_texts() supplies the one and QTranslator the other. If it cannot be
  // loaded, the result is mixed: a dialog has the program's captions in German and Qt's standard
  // buttons in English.
  use_qt_texts(QStringLiteral("qtbase_de"));
  // Runs whether or not Qt's translation was loaded, since use_qt_texts() returns nothing and the
  // table's texts have changed in either case.
  apply_captions();
}
