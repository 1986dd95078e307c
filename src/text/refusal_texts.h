// What the links of a file the service refused are: two texts, each in both
// languages, put where the download and the delete link go.
#pragma once

#include <QString>

inline const QString forbidden_download_text =
    QStringLiteral("Error on getting the links. - Fehler beim Auslesen der Links.");
inline const QString forbidden_delete_text = QStringLiteral(
    "The file may be forbidden to be shared. - Die Datei darf nicht verteilt werden.");

// The download text as a refused file's block in the links box holds it:
// without its full stops.
inline QString forbidden_download_shown() { return QString(forbidden_download_text).remove('.'); }

// Whether a link value is one of those texts rather than a link.
inline bool is_refusal_text(const QString& value) {
  return value == forbidden_download_shown() || value == forbidden_delete_text ||
         value == forbidden_download_text;
}
