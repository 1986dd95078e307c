// What may enter the upload queue, the same for the window's intake and the
// command-line uploader: the names that cannot be queued, the size limits, a
// folder's files and the row a file gets.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

#include "settings/program_constants.h"

class UploadQueue;

inline constexpr qint64 max_upload_bytes = qint64(max_upload_mb) * 1048576;

// A path as a message shows it: control characters as their visible symbols.
QString shown_path(const QString& path);

// One path a line in the saved queue, the history and the links: a name with
// a line break would come back as two names that do not exist. Bytes of a
// name that are no text in the system's encoding became U+FFFD on their way
// here (argument, drop, folder listing), so the file they named cannot be
// reached under this name. A name with a NUL names nothing at all (the
// system stops reading it there). `exists`: whether the path names anything.
// Returns the message that refuses the name (from the message table), or an
// empty text when the name can be queued.
QString name_refusal(const QString& path, bool exists);

// Whether the bytes of a name (a command-line argument) are text in the
// system's encoding, i.e. survive the way to a QString and back.
bool name_bytes_are_text(const QByteArray& raw);

enum class SizeDecision {
  Upload,
  TooBig,   // above the upload limit, or above `threshold_bytes` unless skipped
  TooSmall  // empty: nothing to upload
};
SizeDecision size_decision(qint64 size, qint64 threshold_bytes, bool threshold_skipped);

// Every file directly inside `folder` (with a trailing separator) in the file
// system's own order, sub-folders not entered: each is handed to `take` by
// its full path, or, when its name is no text, refused with its message.
void scan_folder_files(const QString& folder, const std::function<void(const QString&)>& take,
                       const std::function<void(const QString& message)>& refuse);

// Appends the row of an accepted file of `size` bytes to the queue (the run
// control counts it in the queue's total).
void queue_file_row(UploadQueue& queue, const QString& path, qint64 size);
