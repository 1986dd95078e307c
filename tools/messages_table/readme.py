p = 'README.md'
t = open(p).read()
old = '''src/settings   program-wide state (globals), settings.ini (settings_file),
               sealed secrets, message tables (language: the context-menu and
               transparency options name the file manager and a compositing window
               manager here, and keep their Windows wording in a Windows build)
'''
assert old in t
t = t.replace(old, '''src/settings   settings: their program-wide values and the run-time state
               not yet owned by its part (globals), settings.ini (settings_file
               over ini_file), sealed secrets, service hosts
src/text       texts shown to the user: the messages (language: one table of
               Msg id, English and German; the language switch picks a column,
               msg(Msg::...) reads it; the context-menu and transparency options
               name the file manager and a compositing window manager here, and
               keep their Windows wording in a Windows build), number formats
src/files      the program's files: the program folder (app_dir), reading only
               regular files (regular_file), line files (text_file), whole files
               replaced in one step (safe_file)
''')
old = '  run_control.*     starts, watches and retries the uploads; applies results\n'
assert old in t
t = t.replace(old, '  run_control.*     starts, watches and retries the uploads; applies results;\n                    owns the run\'s state (row in work, totals, links, run flags)\n')
open(p, 'w').write(t)
