// Storage of uploaded files: the upload form, the download of a stored
// file (or its page) and the delete link.
#include <fcntl.h>
#include <fnmatch.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>

#include "service.h"

namespace refservice {

namespace {

// Takes an upload in as a stream, then serves and deletes the result through two later calls. The
// reader in handle_upload runs one callback for each part header and one for each piece of data;
// both share an Upload and the Record, so the file is hashed and written to "incoming" without
// being held in memory. Once the form, size and login checks pass, it is renamed into "files" and
// entered in g.files under a fresh id and secret. Download and delete look that entry up by id,
// holding g.mutex only for the map. An upload that ends early loses its temporary file through the
// Upload destructor.
struct Upload {
  std::string part;  // name of the part being read
  bool part_is_file = false;
  bool file_seen = false;
  bool forbidden = false;
  int fd = -1;
  fs::path tmp;
  crypto_hash_sha256_state sha{};
  uint64_t body_bytes = 0;
  bool too_large = false;
  bool field_too_large = false;
  bool duplicate_file = false;
  bool dropped = false;
  bool held = false;  // on record already (a stall that holds the body)
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  // May be called repeatedly: fd and tmp are reset, so a later call, such as the one from the
  // destructor, finds nothing to do.
  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!tmp.empty()) {
      std::error_code ec;
      fs::remove(tmp, ec);
      tmp.clear();
    }
  }
  ~Upload() { discard(); }
};

// Patterns are shell globs matched without regard to case, so "*.exe" also catches "SETUP.EXE". An
// empty list forbids nothing.
bool forbidden_name(const std::string& name) {
  for (const auto& p : g.cfg.forbidden)
    if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

}  // namespace

void handle_upload(const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader) {
  const Fault f = take_fault("upload");
  Record rec = start_record(req, "upload", f);
  if (!req.is_multipart_form_data()) {
    rec.complete = false;
    answer(req, res, {}, std::move(rec), 400, text("expected multipart/form-data\n"), kText);
    res.set_header("Connection", "close");
    return;
  }
  Upload up;
  const bool ok = reader(
      [&](const httplib::MultipartFormData& part) {
        up.part = part.name;
        up.part_is_file = part.name == "filecontent";
        rec.fields.push_back(part.name);
        if (!up.part_is_file) {
          // The empty value is entered before any data arrives, so a field without content is
          // still on record and the data callback has an entry to append to.
          if (part.filename.empty()) rec.values.emplace_back(part.name, std::string());
          return true;
        }
        if (up.file_seen) {
          up.duplicate_file = true;
          return false;
        }
        up.file_seen = true;
        rec.has_file = true;
        rec.file_name = part.filename;
        rec.file_content_type = part.content_type;
        // The hash must be ready before the first data, and it is finished whenever has_file is
        // set, even for a forbidden name.
        crypto_hash_sha256_init(&up.sha);
        up.forbidden = forbidden_name(part.filename);
        // Reading goes on without a descriptor: the bytes are hashed and counted for the record
        // but never reach the disk.
        if (up.forbidden) return true;
        up.tmp = g.root / "incoming" / (random_hex(8) + ".part");
        up.fd = ::open(up.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return up.fd >= 0;
      },
      [&](const char* data, size_t n) {
        if (g_stopping) return false;
        // Counts the data of all parts, while rec.file_size counts only that of filecontent.
        up.body_bytes += n;
        note_read(rec, up.body_bytes);
        if (up.body_bytes > kMaxBody) {
          up.too_large = true;
          return false;
        }
        if (!up.part_is_file) {
          // Values of file parts other than filecontent are not kept.
          if (rec.values.empty() || rec.values.back().first != up.part) return true;
          auto& v = rec.values.back().second;
          if (v.size() + n > kMaxFieldSize) {
            up.field_too_large = true;
            return false;
          }
          v.append(data, n);
          return true;
        }
        crypto_hash_sha256_update(&up.sha, reinterpret_cast<const unsigned char*>(data), n);
        rec.file_size += n;
        if (up.fd >= 0) {
          size_t done = 0;
          // write may take less than it was given. With n = 8192 and a first write of 5000, the
          // next turn asks for the 3192 bytes from offset 5000.
          while (done < n) {
            const ssize_t w = ::write(up.fd, data + done, n - done);
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
          }
        }
        // Tested after the piece has been counted, so the cut comes at the first piece that
        // reaches f.after, not at that exact byte. With f.after = 0 it comes at the first piece.
        if (f.mode == Mode::drop && rec.file_size >= f.after) {
          up.dropped = true;
          close_connection_of(req);
          return false;
        }
        if (f.mode == Mode::stall && f.hold_body && rec.file_size >= f.after) {
          // A server that stops reading: the client hears nothing more, and
          // what it sent is not kept, however the wait ends. The request is
          // on record from the moment the hold begins.
          up.held = true;
          // A copy goes on record because rec is still used after the reader returns; up.held then
          // prevents a second entry for the same request.
          Record held = rec;
          held.complete = false;
          push_record(std::move(held));
          sleep_unless_stopping(std::chrono::seconds(std::clamp(f.seconds, 0, 600)));
          up.dropped = true;
          close_connection_of(req);
          return false;
        }
        if (f.mode == Mode::slow && f.rate > 0) {
          // Hold back until the bytes so far fit the rate.
          const auto due = up.started + std::chrono::microseconds(
                                            static_cast<int64_t>(up.body_bytes * 1000000 / f.rate));
          const auto now = std::chrono::steady_clock::now();
          if (due > now && !sleep_unless_stopping(due - now)) return false;
        }
        return true;
      });

  note_read(rec, up.body_bytes, true);
  // A body that was cut short still gets a digest, covering the bytes received up to then.
  if (rec.has_file) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&up.sha, digest);
    rec.file_sha256 = to_hex(digest, sizeof digest);
  }
  // Values of secret fields are recorded as sent: tests check them.
  if (!ok || up.too_large || up.field_too_large) {
    up.discard();
    rec.complete = false;
    rec.fault = mode_name(f.mode);
    const int status = up.too_large ? 413 : 400;
    // Status 0 marks a connection that was closed without a reply; the status set on the response
    // below does not reach that client.
    rec.status = up.dropped ? 0 : status;
    if (!up.held) push_record(std::move(rec));
    res.status = status;
    res.set_content(up.too_large ? "body too large\n" : "bad request\n", kText);
    res.set_header("Connection", "close");
    return;
  }
  // Resetting fd matters: discard() would otherwise close the same number again, which another
  // thread may have been given since.
  if (up.fd >= 0) {
    ::close(up.fd);
    up.fd = -1;
  }
  // Can only be checked once the whole body is read, because form fields may come after the file.
  if (value_of(rec, "toolmode2") != "1" || !rec.has_file) {
    up.discard();
    rec.complete = false;
    answer(req, res, {}, std::move(rec), 400, text("toolmode2=1 and filecontent required\n"),
           kText);
    return;
  }
  // answer() replaces the reply under these two faults, so the client would never learn the links;
  // the file is not stored. With tmp empty, the storing branch below is skipped.
  if (f.mode == Mode::status || f.mode == Mode::empty) up.discard();

  std::string reply;
  // The first reason that applies is the only one reported: a forbidden file that is also too
  // large gets just forbiddenfiles=1.
  if (up.forbidden) {
    reply = "forbiddenfiles=1\n";
  } else if (rec.file_size > kMaxFileSize) {
    up.discard();
    reply = "toolarge=1\n";
  } else if (!upload_login_ok(rec)) {
    up.discard();
    reply = "loginerror=1\n";
  } else if (!up.tmp.empty()) {
    const std::string id = random_hex(8);
    const std::string secret = random_hex(32);
    const fs::path dest = g.root / "files" / id;
    std::error_code ec;
    // Moves the finished file without copying it. This needs both folders on one filesystem;
    // otherwise ec is set and the client gets a 500.
    fs::rename(up.tmp, dest, ec);
    if (ec) {
      up.discard();
      answer(req, res, f, std::move(rec), 500, text("cannot store the file\n"), kText);
      return;
    }
    up.tmp.clear();
    {
      // The entry is added after the rename, so a lookup cannot find an id whose file is not in
      // place yet.
      std::lock_guard lock(g.mutex);
      g.files[id] = StoredFile{rec.file_name, secret, rec.file_size, dest};
    }
    reply = "savedfiles=1\n" + base_url(req) + "/d/" + id + ".html\n" + base_url(req) + "/delete/" +
            id + "/" + secret + "\n";
  }
  answer(req, res, f, std::move(rec), 200, text(reply), kText);
}

void handle_download(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("download");
  Record rec = start_record(req, "download", f);
  const std::string id = req.matches[1];
  const bool page = req.matches[2].length() > 0;
  // The entry is copied under the lock, so opening the file and answering need no mutex. A path
  // that stays empty means the id is unknown.
  StoredFile file;
  {
    std::lock_guard lock(g.mutex);
    const auto it = g.files.find(id);
    if (it != g.files.end()) file = it->second;
  }
  if (file.path.empty()) {
    answer(req, res, f, std::move(rec), 404, text(html_page("File not found", "")), kHtml);
    return;
  }
  if (page) {
    answer(req, res, f, std::move(rec), 200,
           text(html_page("Download",
                          "<p>" + html_escape(file.name) + " (" + std::to_string(file.size) +
                              " bytes)</p>\n<p><a href=\"/d/" + id + "\">Download</a></p>")),
           kHtml);
    return;
  }
  auto body = std::make_shared<Body>();
  // Once open, the file stays readable even if a delete removes its name during the transfer. A
  // delete that comes between lookup and open ends in the 404 below.
  body->fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (body->fd < 0) {
    answer(req, res, f, std::move(rec), 404, text(html_page("File not found", "")), kHtml);
    return;
  }
  body->size = file.size;
  // Quotes, backslashes and control bytes are left out so that the name can neither end the quoted
  // string nor break the header line. The cast keeps bytes from 0x80 up, as in UTF-8 names, from
  // counting as negative.
  std::string quoted;
  for (char c : file.name)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) quoted += c;
  res.set_header("Content-Disposition", "attachment; filename=\"" + quoted + "\"");
  answer(req, res, f, std::move(rec), 200, body, "application/octet-stream");
}

void handle_delete(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("delete");
  Record rec = start_record(req, "delete", f);
  const std::string id = req.matches[1];
  const std::string secret = req.matches[2];
  // The status climbs as checks pass: 404 until the id is found, 403 until the secret matches,
  // then 200.
  int status = 404;
  fs::path path;
  {
    std::lock_guard lock(g.mutex);
    const auto it = g.files.find(id);
    if (it != g.files.end()) {
      status = 403;
      // The sizes must agree first, since sodium_memcmp reads the same number of bytes from both
      // sides. Its running time does not depend on where they differ.
      if (secret.size() == it->second.secret.size() &&
          sodium_memcmp(secret.data(), it->second.secret.data(), secret.size()) == 0) {
        status = 200;
        // The path is copied before erase ends the entry's life. As both happen under the lock, of
        // two requests with the same link one gets 200 and the other 404.
        path = it->second.path;
        g.files.erase(it);
      }
    }
  }
  if (!path.empty()) {
    std::error_code ec;
    fs::remove(path, ec);
  }
  const char* title = status == 200   ? "File deleted"
                      : status == 403 ? "Wrong delete link"
                                      : "File not found";
  answer(req, res, f, std::move(rec), status, text(html_page(title, "")), kHtml);
}

}  // namespace refservice
