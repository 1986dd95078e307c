// Updates: the update program and its detached Ed25519ph signature.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <vector>

#include "service.h"

namespace refservice {

// Serves the update file itself or, with signature set, an Ed25519ph signature computed from the
// file during the request. An unset file name, a file that cannot be opened, sized or read for
// signing, and a missing key when signing end in a 404. The fault is taken first, so those replies
// carry it to answer too.
void handle_update(const httplib::Request& req, httplib::Response& res, bool signature) {
  const Fault f = take_fault("update");
  Record rec = start_record(req, "update", f);
  const auto not_found = [&] {
    answer(req, res, f, std::move(rec), 404, text("not found\n"), kText);
  };
  if (g.cfg.update_file.empty()) return not_found();
  auto body = std::make_shared<Body>();
  // Body closes the descriptor in its destructor, so the early returns below need no close.
  body->fd = ::open(g.cfg.update_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (body->fd < 0) return not_found();
  std::error_code ec;
  body->size = fs::file_size(g.cfg.update_file, ec);
  if (ec) return not_found();
  if (!signature) {
    answer(req, res, f, std::move(rec), 200, body, "application/octet-stream");
    return;
  }
  if (!g.cfg.update_secret_key) return not_found();
  // Ed25519ph (pre-hashed), so the file is read in pieces.
  crypto_sign_state state;
  crypto_sign_init(&state);
  std::vector<unsigned char> chunk(64 * 1024);
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(body->fd, chunk.data(), chunk.size(), offset);
    if (got < 0) return not_found();
    if (got == 0) break;
    crypto_sign_update(&state, chunk.data(), static_cast<unsigned long long>(got));
    // pread may give fewer bytes than asked, so the offset moves by what came.
    offset += got;
  }
  auto sig = std::make_shared<Body>();
  sig->data.resize(crypto_sign_BYTES);
  crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(sig->data.data()), nullptr,
                           g.cfg.update_secret_key->data());
  sig->size = sig->data.size();
  answer(req, res, f, std::move(rec), 200, sig, "application/octet-stream");
}

}  // namespace refservice
