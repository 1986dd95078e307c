// Files the program rewrites whole are written beside the old one and renamed
// over it in one step, so a crash or a full disk never leaves half a file.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>

class QFileDevice;

// Replaces `path` with `bytes`. Returns an empty text on success, else why it
// failed (the old file is then untouched). With `direct_fallback`, a folder
// that allows no new files gets a direct write instead of a failure.
QString write_file_atomically(const QString& path, const QByteArray& bytes,
                              bool direct_fallback = false);
// The same with the contents written by `write` in as many pieces as it
// likes (a file too big to build in memory first); it returns false when
// something failed, and the old file then stays.
QString write_file_atomically(const QString& path, const std::function<bool(QFileDevice&)>& write);

// Writes all of `bytes` to an open, unbuffered file. A write that the system
// cut short (a full disk, the file-size limit) sets no error of its own;
// writing the rest again then fails with the system's reason, so that
// errorString() says what happened. True when everything was written.
bool write_whole(QFileDevice& file, const QByteArray& bytes);

// Writes all `size` bytes at `data` to the file descriptor `fd`, again after
// an interruption. False when the system took less, with errno saying why
// (ENOSPC when it took nothing).
bool write_all(int fd, const void* data, std::size_t size);
