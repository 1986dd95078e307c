#include "engine/intake_rules.h"

#include <QFile>
#include <QFileInfo>

#include "engine/upload_queue.h"
#include "platform/folder_listing.h"
#include "text/language.h"
#include "text/number_format.h"

QString shown_path(const QString& path) {
  QString shown = path;
  for (QChar& c : shown)
    if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode());
  return shown;
}

QString name_refusal(const QString& path, bool exists) {
  // No file name holds a NUL: the system would read the name only up to
  // it, so such a line (a zero-filled block of a damaged file) names the
  // file or folder before it, and a folder of that name would be taken
  // again and again below itself.
  if (path.contains(QChar(0))) return msg(Msg::NameNul).arg(shown_path(path));
  if ((path.contains('\n') || path.contains('\r')) && exists)
    return msg(Msg::NameLineBreak).arg(shown_path(path));
  if (path.contains(QChar::ReplacementCharacter) && !exists)
    return msg(Msg::NameNotText).arg(shown_path(path));
  return {};
}

bool name_bytes_are_text(const QByteArray& raw) {
  return QFile::encodeName(QFile::decodeName(raw)) == raw;
}

SizeDecision size_decision(qint64 size, qint64 threshold_bytes, bool threshold_skipped) {
  if (size < 1) return SizeDecision::TooSmall;
  if (size > max_upload_bytes || (size > threshold_bytes && !threshold_skipped))
    return SizeDecision::TooBig;
  return SizeDecision::Upload;
}

void scan_folder_files(const QString& folder, const std::function<void(const QString&)>& take,
                       const std::function<void(const QString& message)>& refuse) {
  for_each_folder_file(folder, [&](const FolderEntry& entry) {
    const QString name = entry.name();
    // Refused here: its name with U+FFFD might even name another file.
    if (!FolderEntry::is_text(name, entry.raw))
      refuse(msg(Msg::NameNotText).arg(shown_path(folder + name)));
    else
      take(folder + name);
  });
}

void queue_file_row(UploadQueue& queue, const QString& path, qint64 size) {
  queue.append_row(path, size);
}
