// Updates: the update program and its detached Ed25519 signature.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "service.h"

namespace refservice {

void handle_update(const httplib::Request& req, httplib::Response& res, bool signature) {
  const Fault f = take_fault("update");
  Record rec = start_record(req, "update", f);
  const auto not_found = [&] {
    answer(req, res, f, std::move(rec), 404, text("not found\n"), kText);
  };
  if (g.cfg.update_file.empty()) return not_found();
  auto body = std::make_shared<Body>();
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
  // Ed25519 signs the whole message, so the (small) update file is read here.
  std::string data(body->size, '\0');
  if (::pread(body->fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
    return not_found();
  auto sig = std::make_shared<Body>();
  sig->data.resize(crypto_sign_BYTES);
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig->data.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       g.cfg.update_secret_key->data());
  sig->size = sig->data.size();
  answer(req, res, f, std::move(rec), 200, sig, "application/octet-stream");
}

}  // namespace refservice
