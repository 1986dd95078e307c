// The premium account check's reply.
#include "fuzz_target.h"
#include "checks/account_check.h"

FUZZ_TARGET(premium_reply) {
  const QByteArray reply = fuzz_bytes(data, size);
  (void)premium_result_of(reply, 1'700'000'000);
  (void)premium_result_of(reply, 0);
  return 0;
}
