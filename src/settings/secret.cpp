#include "settings/secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cctype>
#include <cerrno>
#include <mutex>

#include "files/safe_file.h"

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The key's bytes, on the disk before the file is given its name.
bool write_synced(int fd, const Key& key) {
  return write_all(fd, key.data(), key.size()) && ::fsync(fd) == 0;
}

bool read_key(const QByteArray& path, Key& key) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(key.size());
  if (ok) {
    size_t got = 0;
    while (got < key.size()) {
      const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == key.size();
    // A key that others could read is no secret; take their access away.
    if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  }
  ::close(fd);
  return ok;
}

// Makes a new key file. The key is written completely under a temporary name
// and then linked to its final name, so a second copy of the program never
// reads half a key, and the one that loses the race uses the winner's key.
bool create_key(const QByteArray& path, Key& key) {
  randombytes_buf(key.data(), key.size());
  QByteArray tmpl = path + ".XXXXXX";
  const int fd = ::mkstemp(tmpl.data());  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  const bool written = write_synced(fd, key);
  ::close(fd);
  bool linked = written && ::link(tmpl.constData(), path.constData()) == 0;
  const int link_errno = errno;
  ::unlink(tmpl.constData());
  if (linked) return true;
  if (written && link_errno != EEXIST) {
    // File systems without hard links: create the file itself exclusively.
    const int direct = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (direct >= 0) {
      linked = write_synced(direct, key);
      ::close(direct);
      if (linked) return true;
      ::unlink(path.constData());
      return false;
    }
  }
  return read_key(path, key);
}

// The key for the current user, made on first use. Kept in memory per path so
// that a changed config folder (tests move it) is honoured.
bool user_key(Key& out) {
  static std::mutex mutex;
  static QString cached_path;
  static Key cached{};
  static bool have = false;

  if (!sodium_ready()) return false;
  const std::lock_guard<std::mutex> lock(mutex);
  const QString path = secret_key_path();
  if (have && path == cached_path) {
    out = cached;
    return true;
  }

  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  ::chmod(QFile::encodeName(folder).constData(), 0700);

  const QByteArray native = QFile::encodeName(path);
  Key key{};
  bool ok = read_key(native, key);
  if (!ok) {
    struct stat st {};
    // A key file of the wrong size cannot open anything; replace it.
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size != static_cast<off_t>(key.size()))
      ::unlink(native.constData());
    ok = create_key(native, key);
  }
  if (!ok) {
    sodium_memzero(key.data(), key.size());
    return false;
  }
  cached = key;
  cached_path = path;
  have = true;
  out = key;
  sodium_memzero(key.data(), key.size());
  return true;
}

}  // namespace

QString secret_key_path() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/VondrixUploader/secret.key");
}

QString protect_secret(const QString& text) {
  if (text.isEmpty()) return QString();
  Key key{};
  if (!user_key(key)) return QString();

  const QByteArray plain = text.toUtf8();
  QByteArray sealed(
      static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) +
          plain.size(),
      '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce, key.data());
  sodium_memzero(key.data(), key.size());
  return QString::fromLatin1(sealed.toHex()).toUpper();
}

std::optional<QString> unprotect_secret(const QString& text) {
  constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (text.size() % 2 != 0 || text.size() < 2 * (overhead + 1)) return text;
  for (const QChar c : text) {
    if (!isxdigit(c.unicode() < 128 ? c.unicode() : 'g')) return text;
  }
  const QByteArray sealed = QByteArray::fromHex(text.toLatin1());
  if (sealed.size() * 2 != text.size()) return text;

  Key key{};
  if (!user_key(key)) return std::nullopt;
  QByteArray plain(sealed.size() - overhead, '\0');
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
  const int rc = crypto_secretbox_open_easy(
      reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
      static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
      key.data());
  sodium_memzero(key.data(), key.size());
  if (rc != 0) return std::nullopt;
  const QString result = QString::fromUtf8(plain);
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  return result;
}
