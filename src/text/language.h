// The program's texts: one table of (id, English, German) in language.cpp,
// read through msg(Msg::...). The language switch picks a column; every text
// is empty until apply_english_texts() or apply_german_texts() has run once.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <span>

enum class Msg {
  Compressing,
  TooBigCompressed,
  UploadAborted,
  TooSmall,
  SplitFailed,
  FileTooSmall,
  // "%1" is the file's path.
  NameLineBreak,
  NameNotText,
  NameNul,
  // Closes a box that lists only the first refusals; "%1" is how many more.
  MoreRefusals,
  AutozipDisabled,
  OverLimitQuestion,
  NotTooBig,
  CompressionDone,
  SplitDone,
  // The pack run's failures.
  CompressionFailed,
  // "%1" is the file's name, "%2" the reason.
  PackFailed,
  ArchiverExitCode,
  ArchiverCrashed,
  ArchiverNotStarted,
  ArchiveNameTaken,
  SourceChanged,
  VolumeMissing,
  ArchiveMissing,
  NotPacked,
  UploadedNotAll,
  AccountExpiredQuestion,
  AccountExpiredCaption,
  Speed,
  PremiumNotFound,
  PremiumWrongPassword,
  PremiumExpired,
  TrovianNotFound,
  TrovianWrongPassword,
  TooManyWrongPasswords,
  CompressOnlyChoice,
  CompressAndSplitChoice,
  SplitPartSizeLabel,
  CompressionLevelLabel,
  LevelStoreLabel,
  LevelStrongLabel,
  ArchivePasswordLabel,
  CancelButton,
  DefaultCompressionTitle,
  FileCompressionTitle,
  ArchiveNameLabel,
  UpdateQuestion,
  UpdateCaption,
  UpdateInstalled,
  UpdateInstalledCaption,
  AllUploaded,
  AbortDone,
  LabelFile,
  LabelDownload,
  LabelDelete,
  LabelUploaded,
  LabelSize,
  Reconnecting,
  Measuring,
  AccountChecking,
  AccountUnchecked,
  CloseQuestion,
  ConfirmCaption,
  ShutdownQuestion,
  NoArchiver,
  MenuCopy,
  MenuClear,
  MenuSave,
  MenuCopyAs,
  RemovePrefix,
  Ready,
  SettingUnusable,
  SettingsNotUsed,
  SettingsBadEncoding,
  // Why a file the program reads is not used; "%1" of Msg::FileTooLarge is the
  // limit in MB, of Msg::FileUnreadable the system's reason.
  FileNotRegular,
  FileTooLarge,
  FileUnreadable,
  // "%1" names the file, "%2" says why.
  FileNotUsed,
  // "%1" is the program folder.
  AppDirReadOnly,
  // "%1" says why (the file and the system's reason).
  SettingsNotSaved,
  QueueNotSaved,
  LinksFileNotWritten,
  // "%1" is the file's path, "%2" the reason (Msg::FileTooSmall,
  // Msg::FileOverLimit or Msg::ServiceTooLarge).
  RowRefused,
  // A row's file at its turn: nothing stands at its path any more.
  FileGone,
  // "%1" is what the account check found ("Invalid premium password!").
  AccountStopped,
  // The Status cell of a row whose file the service refused.
  RowServiceRefused,
  // The end of a run that did not upload every file: "%1" uploaded of "%2"
  // files, "%3" refused (by the service, or taken out of the queue).
  RunEndSomeRefused,
  // "%1" is how many uploads' links are only in the links box.
  CloseUnsavedLinks,
  // What `vondrix-uploader --help` prints.
  AppHelp,
  FileOverLimit,
  ServiceTooLarge,
  PasswordUnopened,
  ProxyPasswordUnopened,
  PanelEnterPassword,
  QueueEmpty,
  ColFilename,
  ColDate,
  ColTime,
  HistoryEmpty,
  ColSize,
  TabSettings,
  TabAbout,
  TabHistory,
  LoginHead1,
  LoginHead2,
  LoginHead3,
  LoginUser,
  LoginPassword,
  GeneralHead1,
  GeneralHead2,
  OptHistory,
  OptAutozip,
  OptTray,
  UploadHead1,
  UploadHead2,
  MaxRate,
  MaxRateUnit,
  Network,
  OptFileOnTop,
  DisplayHead1,
  DisplayHead2,
  OptAlphablend,
  TabGeneral,
  TabUpload,
  TabDisplay,
  OptStayOnTop,
  OptContextMenu,
  OptSaveQueue,
  OptNotify,
  ConnectionHead1,
  ConnectionHead2,
  ProxyHead1,
  ProxyHead2,
  OptProxy,
  OptProxyAuth,
  ProxyPassword,
  TabConnection,
  OptAutoUpload,
  OptSound,
  LoginButton,
  ResetButton,
  HistoryDelete,
  HistoryClear,
  MenuUpload,
  MenuShutdown,
  MenuAbort,
  MenuCopyAll,
  MenuCopyDownload,
  MenuCopyRemove,
  QueueDeleteSelected,
  QueueDeleteAll,
  QueueMove,
  QueueUp,
  QueueDown,
  HistoryReadAll,
  MenuSaveAll,
  MenuSaveDownload,
  MenuSaveRemove,
  MenuSaveBoth,
  // The Save menu's file types beside the plain text file.
  SaveFilterHtml,
  SaveFilterBbcode,
  SaveFilterMarkdown,
  // The file types of the Add dialog, the sound and the archiver choice;
  // "%1" is the archivers' names.
  FilterAllFiles,
  FilterWaveFiles,
  FilterArchiver,
  // The compression dialog's password column.
  ColPassword,
  // The run's remaining time in the status panel; "%1" is the time with its unit.
  EtaPanel,
  // The unit of a remaining time over an hour.
  HoursUnit,
  // One entry's links, from the queue's and the history's menus; the status
  // bar's note after a copy.
  CopyDownloadLink,
  CopyDeleteLink,
  OpenDownloadPage,
  DownloadLinkCopied,
  DeleteLinkCopied,
  // The History page's search: its label, the hint in the empty field, and
  // "%1 of %2 entries" shown.
  HistorySearch,
  HistorySearchHint,
  HistoryShownCount,
  // Undoing the last deletion in the history; the note when history.dat was
  // replaced meanwhile ("%1" the file).
  HistoryUndo,
  HistoryUndoChanged,
  TrayRestore,
  TrayExit,
  HistoryReadSelected,
  MenuCopyBoth,
  MenuQuit,
  AboutMoreInfo,
  NotifyLine1,
  NotifyLine2,
  // The Upload page's choices beyond the notification window, and the note
  // in the status panel once the run's download links are on the clipboard.
  OptCopyLinks,
  OptSimultaneous,
  NameSimultaneous,
  OptDesktopNotify,
  LinksCopied,
  // Panel 1 and the tray tip while a service that asked to wait is waited for;
  // "%1" is the minutes.
  RetryIn,
  RetryInOneMinute,
  // The upload and tray menus' pause entries, and the status panel while paused.
  MenuPause,
  MenuPauseNow,
  MenuResume,
  Paused,
  // The debug memo when a file went out whole but no answer came (a cut, a
  // lost reply); "%1" is the file's name.
  MayHaveArrived,
  HintAutoUpload,
  HintContextMenu,
  HelpSendBuffer,
  HelpRecvBuffer,
  HelpNetwork,
  // Why an https:// request did not get through (the status panel and the debug memo).
  TlsUntrusted,
  TlsWrongHost,
  TlsExpired,
  TlsHandshake,
  TlsCafile,
  TlsDowngrade,
  // Which request a failure in the debug memo belongs to.
  CheckPremium,
  CheckTrovian,
  CheckServer,
  // Beside the account password while the service is reached over plain HTTP.
  PasswordUnencrypted,
  // Captions of the window beyond the classic table (Upload page buttons,
  // queue and history columns, the settings pages' fixed captions), the Add
  // button's menu, and the title of the finish notification.
  ButtonUpload,
  ButtonAbort,
  ButtonAdd,
  ButtonDelete,
  ButtonLinks,
  AddFiles,
  AddFolder,
  AddPaste,
  ColNumber,
  ColStatus,
  ColEta,
  ColDetails,
  OptCheckUpdate,
  SendBufferLabel,
  RecvBufferLabel,
  GetAccount,
  ArchiverLabel,
  LoginType,
  LoginTypePremium,
  LoginTypeTrovian,
  LanguageGroup,
  ProxyServer,
  ProxyPort,
  ProxyUser,
  SizeUnitMb,
  MenuDownloadHtml,
  MenuDownloadBbcode,
  MenuDownloadMarkdown,
  NotifyTitle,
  BufferDialUp,
  BufferNormal,
  BufferBroadband,
  BufferLeased,
  HelpSendBufferTitle,
  HelpRecvBufferTitle,
  HelpNetworkTitle,
  FreeUser,
  AboutVersion,
  AboutSupport,
  // Names and descriptions a screen reader reads for controls whose
  // caption does not say it all.
  NamePages,
  NameSettingsPages,
  NameQueue,
  NameHistory,
  NameLinksBox,
  NameDebugBox,
  NameTransparency,
  NameAutozipSize,
  NameHelpSendBuffer,
  NameHelpRecvBuffer,
  NameHelpNetwork,
  NameArchiverBrowse,
  NameStatusBar,
  NameCloseNotification,
  DescUpload,
  DescAbort,
  DescAdd,
  DescDelete,
  DescLinks,
  DescQueue,
  DescHistory,
  // A row of the queue as a screen reader reads it: "%1" the file, "%2" its status.
  RowProgress,
  // Said when a run ends with an error or a file could not be taken.
  ErrorAnnounce,
  // The queue while a drag hovers over it.
  DropHere,
  // The command-line uploader (vondrix-upload): its messages on standard error
  // and the descriptions of --help. "%1" is a file's path or name.
  CliDescription,
  CliFilesArgument,
  CliOptJson,
  CliOptRetries,
  CliOptNoHistory,
  CliOptLinksFile,
  CliOptSettings,
  CliOptQuiet,
  CliOptParallel,
  CliNoFiles,
  CliBadRetries,
  CliBadParallel,  // %1 the value given, %2 the most
  CliNoFolder,
  CliMissing,
  CliNotRegular,
  CliTooBig,
  CliUploaded,  // %1 name, %2 MB, %3 seconds
  CliRetrying,  // %1 name, %2 why, %3 the wait before the next try ("45 s", "10 min")
  CliFailed,    // %1 path, %2 why
  CliGaveUp,    // %1 tries
  CliInterrupted,
  CliSummary,  // %1 failed files, %2 files
  CliAll,      // the run's part of the progress bar
  CliRefused,
  CliGaveUpOnce,      // CliGaveUp after a single try
  CliOutputFailed,    // %1 name, %2 why: its links did not reach standard output
  CliMaybeReceived,   // %1 path: cut off after the whole file was sent
  CliPlainHttp,       // %1 the hosts reached over plain HTTP
  CliLinksFileOwn,    // %1 the program's own file named by --links-file
  CliSeconds,         // %1 seconds
  CliMinutes,         // %1 minutes
  CliBarSummary,      // %1 files uploaded, %2 MB, %3 seconds
  CliBarSummaryOne,   // %1 MB, %2 seconds: one file uploaded
};

inline constexpr std::size_t kMessageCount =
    static_cast<std::size_t>(Msg::CliBarSummaryOne) + 1;

// The text of `id` in the language in force.
const QString& msg(Msg id);

// A row of the table: the texts of one id as UTF-8, rows in the order of Msg.
struct MessageRow {
  Msg id;
  const char* english;
  const char* german;
};
std::span<const MessageRow> message_table();

// Switch every text to the English or the German column, then run the
// captions hook (the main window copies its captions from the messages).
void apply_english_texts();
void apply_german_texts();

// The main window registers the routine that copies messages into its
// controls; without one, applying a table only fills the messages.
void set_apply_captions_hook(std::function<void()> hook);
