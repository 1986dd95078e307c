// The program's entries in the file managers' context menus: "Upload file to
// Vondrix" on files and "Upload folder to Vondrix" on folders (or their German
// wording), each starting the program with the chosen path as its only
// argument. A copy that is already running gets the path handed over by the
// new one.
//
// On Linux the entries live below the user's XDG data folder:
//   kio/servicemenus/vondrix-uploader.desktop         KDE, on files
//   kio/servicemenus/vondrix-uploader-folder.desktop  KDE, on folders
//   nautilus/scripts/<file verb of the language>      GNOME Files, on both
// The two KDE files always carry the current language's words; the script's
// name is its menu text, so each language has a script of its own.
#pragma once

#include <QString>
#include <optional>

// The wording of the entries.
enum class VerbLanguage { English, German };

// Brings the entries in line with the context menu option. `on`: removes
// the English script (or, when there is none, the German one) and the KDE
// files, then writes the entries of `language` (without one, none). Off:
// removes them the same way. Writing replaces what is there, so the entries
// follow the program when it moves. `executable` is the program the entries
// start; `data_home` the XDG data folder, empty for the user's own
// (~/.local/share).
//
// False when an entry that should be written could not be (the caller reports
// it); what was written or removed before that stays. A removal that fails is
// no error.
bool update_shell_verbs(const QString& executable, bool on, std::optional<VerbLanguage> language,
                        const QString& data_home = {});
