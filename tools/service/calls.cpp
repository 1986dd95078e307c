// The calls the program makes, and where each one is answered.
//
// Routes:
//   GET  /cgi-bin/upload.cgi?intsysdata=1            "<server>,<version>"
//   POST /cgi-bin/upload.cgi                         multipart upload
//        reply "savedfiles=1\n<download link>\n<delete link>\n",
//        "forbiddenfiles=1\n" for a refused name, "loginerror=1\n" for bad
//        account fields; 400 for a malformed form, 413 for a body over the
//        limit.
//   GET  /d/<id>                 the stored bytes
//   GET  /d/<id>.html            a small page about the file
//   GET  /delete/<id>/<secret>   deletes the file (403 on a wrong secret)
//   GET  /cgi-bin/premium.cgi?accountid=&password=&ru=1
//   GET  /cgi-bin/trovianszone.cgi?username2id=&password=&ru=1
//   GET  /software/vondrixuploader/update.exe[.sig]
//   GET  /  and  /en/premium.html
#include "service.h"

namespace refservice {

void handle_info(const httplib::Request& req, httplib::Response& res) {
  const Fault f = take_fault("info");
  Record rec = start_record(req, "info", f);
  if (req.get_param_value("intsysdata") != "1") {
    answer(req, res, f, std::move(rec), 404, text("not found\n"), kText);
    return;
  }
  // The server named is the one in force when the call comes; a test may
  // have it counted up by each answer that carries it.
  const bool carries_server =
      f.mode == Mode::none || f.mode == Mode::slow || f.mode == Mode::stall;
  std::string server;
  {
    std::lock_guard lock(g.mutex);
    server = g.cfg.server;
    if (carries_server && g.server_counts_up)
      g.cfg.server = std::to_string(std::stoull(server) + 1);
  }
  if (carries_server) rec.server = server;
  answer(req, res, f, std::move(rec), 200, text(server + "," + g.cfg.version), kText);
}

void handle_page(const httplib::Request& req, httplib::Response& res, const std::string& html) {
  const Fault f = take_fault("page");
  Record rec = start_record(req, "page", f);
  answer(req, res, f, std::move(rec), 200, text(html), kHtml);
}

void add_routes(httplib::Server& svr, bool control) {
  svr.Get("/cgi-bin/upload.cgi", handle_info);
  svr.Post("/cgi-bin/upload.cgi",
           [](const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader) { handle_upload(req, res, reader); });
  svr.Get(R"(/d/([0-9a-f]+)(\.[hH][tT][mM][lL])?)", handle_download);
  svr.Get(R"(/delete/([0-9a-f]+)/([0-9A-Za-z]*))", handle_delete);
  svr.Get("/cgi-bin/premium.cgi", handle_premium);
  svr.Get("/cgi-bin/trovianszone.cgi", handle_trovian);
  svr.Get(
      "/software/vondrixuploader/update.exe",
      [](const httplib::Request& req, httplib::Response& res) { handle_update(req, res, false); });
  svr.Get(
      "/software/vondrixuploader/update.exe.sig",
      [](const httplib::Request& req, httplib::Response& res) { handle_update(req, res, true); });
  svr.Get("/", [](const httplib::Request& req, httplib::Response& res) {
    handle_page(req, res,
                html_page("Vondrix",
                          "<p>One-click file hosting.</p>\n"
                          "<p><a href=\"/en/premium.html\">Premium</a></p>"));
  });
  svr.Get("/en/premium.html", [](const httplib::Request& req, httplib::Response& res) {
    handle_page(req, res, html_page("Premium", "<p>Premium accounts upload without waiting.</p>"));
  });
  if (control) {
    svr.Post("/_control/fault", handle_fault);
    svr.Post("/_control/reset", handle_reset);
    svr.Post("/_control/server", handle_server);
    svr.Get("/_control/requests", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(records_json(), "application/json");
    });
  }
}

}  // namespace refservice
