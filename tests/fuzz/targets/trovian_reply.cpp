// The Trovian account check's reply.
#include "fuzz_target.h"
#include "checks/account_check.h"

// Feeds the same bytes to the outcome parser and the '=' splitter, dropping both results.
FUZZ_TARGET(trovian_reply) {
  const QByteArray reply = fuzz_bytes(data, size);
  (void)trovian_outcome_of(reply);
  (void)split_delimited(QString::fromLatin1(reply), QChar('='));
  return 0;
}
