#!/bin/sh
# Turns the program's msg_* variables into one message table and rewrites
# every use to msg(Msg::...). Run on a tree whose language files still hold
# the variables: tools/messages_table/apply.sh .
set -e
here=$(cd "$(dirname "$0")" && pwd)
cd "$1"
changed=$(mktemp)
python3 "$here/gen_messages.py" . > "$changed"
python3 "$here/fixups.py" .
python3 "$here/gen_test.py" .
clang-format -i src/settings/language.h src/settings/language.cpp \
  tests/unit/settings/language_test.cpp $(cat "$changed")
rm -f "$changed"
