#!/bin/sh
# After apply.sh: the general helpers leave settings/ for files/ and text/,
# includes, libraries and the README follow. tools/messages_table/move.sh .
set -e
here=$(cd "$(dirname "$0")" && pwd)
cd "$1"
mkdir -p src/files src/text
for f in safe_file regular_file text_file app_dir; do git mv src/settings/$f.h src/settings/$f.cpp src/files/; done
for f in number_format language; do git mv src/settings/$f.h src/settings/$f.cpp src/text/; done
files=$(grep -rlE '"settings/(safe_file|regular_file|text_file|app_dir|number_format|language)\.h"' src tests bench tools 2>/dev/null || true)
sed -i -E -e 's#"settings/(safe_file|regular_file|text_file|app_dir)\.h"#"files/\1.h"#' \
          -e 's#"settings/(number_format|language)\.h"#"text/\1.h"#' $files
clang-format -i $files
python3 - <<'PY'
p = 'src/CMakeLists.txt'
t = open(p).read()
old = 'vx_library(vx_settings settings DEPS Qt6::Core PkgConfig::SODIUM)\n'
assert old in t
t = t.replace(old, '''# Texts shown to the user (the message table, number formats), the program's
# files (where they live, how they are read and written), then settings.
vx_library(vx_text text DEPS Qt6::Core)
vx_library(vx_files files DEPS vx_text Qt6::Core)
vx_library(vx_settings settings DEPS vx_files vx_text Qt6::Core PkgConfig::SODIUM)
''')
old = 'target_compile_definitions(vx_settings PRIVATE VX_INSTALL_MARKER='
assert old in t
t = t.replace(old, 'target_compile_definitions(vx_files PRIVATE VX_INSTALL_MARKER=')
open(p, 'w').write(t)
PY
echo "$files" | wc -l
python3 "$here/readme.py"
