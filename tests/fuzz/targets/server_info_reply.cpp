// The server-information reply: its first field becomes part of a host name.
#include "engine/service_calls.h"
#include "fuzz_target.h"

FUZZ_TARGET(server_info_reply) {
  const QString server = upload_server_from_reply(QString::fromLatin1(fuzz_bytes(data, size)));
  for (const QChar c : server)
    FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
  return 0;
}
