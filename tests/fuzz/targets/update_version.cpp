// The version text of the update check.
#include "fuzz_target.h"
#include "checks/update.h"

FUZZ_TARGET(update_version) {
  const QString text = QString::fromLatin1(fuzz_bytes(data, size));
  const std::optional<double> number = version_number(text);
  if (number) FUZZ_CHECK(*number == *number);  // never NaN
  // Nothing is newer than itself.
  FUZZ_CHECK(!is_newer_version(text, text));
  return 0;
}
