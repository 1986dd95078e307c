// The upload reply: links, flags and the delete link kept from before.
#include "engine/service_calls.h"
#include "fuzz_target.h"

FUZZ_TARGET(upload_reply) {
  const QString text = QString::fromLatin1(fuzz_bytes(data, size));
  const QStringList lines = text.split(QChar('\n'));
  const UploadReply reply = parse_upload_reply(lines, QStringLiteral("http://x/previous"));
  FUZZ_CHECK(!(reply.saved && reply.forbidden));
  (void)split_reply_fields(text);
  return 0;
}
