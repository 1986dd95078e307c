// The argument token rules a second copy's command line is read with.
#include <QStringList>

#include "app/command_line.h"
#include "fuzz_target.h"

FUZZ_TARGET(command_line) {
  const QString text = QString::fromUtf8(fuzz_bytes(data, size));
  for (int i = 0; i < 4; ++i) FUZZ_CHECK(get_argument(text, i).size() <= 4096);

  // Arguments joined by this program come back one by one. A double quote
  // cannot be carried (a second copy refuses to send such an argument), and
  // an empty argument is skipped by the token rules.
  QStringList arguments = text.split(QChar(0));
  if (arguments.size() > 4) arguments = arguments.mid(0, 4);
  for (const QString& a : arguments)
    if (a.isEmpty() || a.contains(QChar('"')) || a.size() > 4000) return 0;
  const QString joined = join_command_line(arguments);
  for (int i = 0; i < arguments.size(); ++i) FUZZ_CHECK(get_argument(joined, i) == arguments[i]);
  return 0;
}
