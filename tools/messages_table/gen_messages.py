#!/usr/bin/env python3
"""Turn the msg_* variables of src/settings/language.{h,cpp} into one table
(Msg id, English, German) and rewrite every use msg_x -> msg(Msg::X).
Run from the root of a worktree whose language files are in the old form."""
import re, sys, pathlib

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.')
hdr = (root / 'src/settings/language.h').read_text()
cpp = (root / 'src/settings/language.cpp').read_text()
assert 'inline QString msg_' in hdr, 'language.h is not in the old form'

def camel(name):
    return ''.join(p[:1].upper() + p[1:] for p in name.split('_'))

# --- header: ids in order with their comments
entries = []  # (name, comments_before[list], trailing)
pending = []
for line in hdr.splitlines():
    m = re.match(r'^inline QString msg_(\w+);\s*(//.*)?$', line)
    if m:
        entries.append((m.group(1), pending, m.group(2)))
        pending = []
    elif line.startswith('//') and entries:
        pending.append(line)
    elif line.strip() == '':
        if pending and entries:
            entries.append((None, pending, None))  # free-standing comment block
        pending = []
    elif line.startswith('void ') or line.startswith('#') or line.startswith('//'):
        pending = []
names = [e[0] for e in entries if e[0]]
nameset = set(names)

LIT = re.compile(r'"(?:[^"\\\n]|\\.)*"')

def body_of(fn):
    i = cpp.index('void %s() {' % fn)
    j = cpp.index('\n}\n', i)
    return cpp[i:j].splitlines()[1:]

def parse(fn):
    out = {}  # name -> {cond: literal-source}
    cond = None
    stmt = None
    for line in body_of(fn):
        s = line.strip()
        if stmt is None:
            if s.startswith('#ifdef '):
                assert cond is None; cond = (s[7:].strip(), True); continue
            if s == '#else':
                cond = (cond[0], False); continue
            if s == '#endif':
                cond = None; continue
            m = re.match(r'^msg_(\w+)\s*=', s)
            if not m:
                continue
            stmt = [m.group(1), s[m.end():]]
        else:
            stmt[1] += ' ' + s
        rest = LIT.sub('', stmt[1])
        if ';' in rest:
            name, text = stmt
            lits = LIT.findall(text)
            assert lits and 'QStringLiteral' in text, (fn, name, text)
            out.setdefault(name, {})[cond] = ' '.join(lits)
            stmt = None
    return out

en, de = parse('apply_english_texts'), parse('apply_german_texts')
assert set(en) == nameset == set(de), (nameset ^ set(en), nameset ^ set(de))

def comment_fix(line):
    return re.sub(r'\bmsg_(\w+)\b', lambda m: 'Msg::' + camel(m.group(1)) if m.group(1) in nameset else m.group(0), line)

# --- new header
H = []
H.append('''// The program's texts: one table of (id, English, German) in language.cpp,
// read through msg(Msg::...). The language switch picks a column; every text
// is empty until apply_english_texts() or apply_german_texts() has run once.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <span>

enum class Msg {''')
for name, comments, trailing in entries:
    for c in comments:
        H.append('  ' + comment_fix(c))
    if name:
        H.append('  %s,%s' % (camel(name), ('  ' + comment_fix(trailing)) if trailing else ''))
H.append('};')
H.append('''
inline constexpr std::size_t kMessageCount = static_cast<std::size_t>(Msg::%s) + 1;

// The text of `id` in the language in force.
const QString& msg(Msg id);

// A row of the table: the texts of one id as UTF-8, rows in the order of Msg.
struct MessageRow {
  Msg id;
  const char* english;
  const char* german;
};
std::span<const MessageRow> message_table();

// Switch every text to the English or the German column, then run the
// captions hook (the main window copies its captions from the messages).
void apply_english_texts();
void apply_german_texts();

// The main window registers the routine that copies messages into its
// controls; without one, applying a table only fills the messages.
void set_apply_captions_hook(std::function<void()> hook);
''' % camel(names[-1]))
(root / 'src/settings/language.h').write_text('\n'.join(H))

# --- new cpp: keep everything before apply_english_texts, replace the rest
head = cpp[:cpp.index('void apply_english_texts() {')]
head = head.replace('#include <QTranslator>\n', '#include <QTranslator>\n#include <vector>\n')
rows = []
for name in names:
    conds = set(en[name]) | set(de[name])
    assert set(en[name]) == set(de[name]), name
    if conds == {None}:
        rows.append('    {Msg::%s, %s, %s},' % (camel(name), en[name][None], de[name][None]))
    else:
        (macro,) = {c[0] for c in conds}
        assert conds == {(macro, True), (macro, False)}, (name, conds)
        rows.append('#ifdef %s' % macro)
        rows.append('    {Msg::%s, %s, %s},' % (camel(name), en[name][(macro, True)], de[name][(macro, True)]))
        rows.append('#else')
        rows.append('    {Msg::%s, %s, %s},' % (camel(name), en[name][(macro, False)], de[name][(macro, False)]))
        rows.append('#endif')

tail = '''namespace {

// Transparency and the context-menu entries are named as the platform the
// program is built for offers them.
constexpr MessageRow kMessages[] = {
%s
};

// Rows stand in the order of Msg, so an id is its row's index.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < std::size(kMessages); ++i)
    if (kMessages[i].id != static_cast<Msg>(i)) return false;
  return true;
}
static_assert(std::size(kMessages) == kMessageCount, "every id has one row");
static_assert(rows_in_order(), "rows stand in the order of Msg");

std::vector<QString>& texts_in_force() {
  static std::vector<QString> texts(kMessageCount);
  return texts;
}

void use_column(const char* MessageRow::*column) {
  std::vector<QString>& texts = texts_in_force();
  for (std::size_t i = 0; i < kMessageCount; ++i) texts[i] = QString::fromUtf8(kMessages[i].*column);
}

}  // namespace

const QString& msg(Msg id) { return texts_in_force()[static_cast<std::size_t>(id)]; }

std::span<const MessageRow> message_table() { return kMessages; }

void apply_english_texts() {
  use_column(&MessageRow::english);
  use_qt_texts({});
  apply_captions();
}

void apply_german_texts() {
  use_column(&MessageRow::german);
  use_qt_texts(QStringLiteral("qtbase_de"));
  apply_captions();
}
''' % '\n'.join(rows)
(root / 'src/settings/language.cpp').write_text(head + tail)

# --- uses everywhere else
skip = {root / 'src/settings/language.h', root / 'src/settings/language.cpp',
        root / 'tests/unit/settings/language_test.cpp'}
changed = []
for p in list((root / 'src').rglob('*')) + list((root / 'tests').rglob('*')) + list((root / 'tools').rglob('*')) + list((root / 'bench').rglob('*')):
    if p.suffix not in ('.h', '.cpp', '.hpp', '.cc') or p in skip or not p.is_file():
        continue
    t = p.read_text()
    if 'msg_' not in t:
        continue
    out = []
    for line in t.split('\n'):
        ci = line.find('//')
        code, comment = (line, '') if ci < 0 else (line[:ci], line[ci:])
        # a // inside a string literal is no comment
        if ci >= 0 and code.count('"') % 2 == 1:
            code, comment = line, ''
        code = re.sub(r'\bmsg_(\w+)\b', lambda m: 'msg(Msg::%s)' % camel(m.group(1)) if m.group(1) in nameset else m.group(0), code)
        comment = comment_fix(comment)
        out.append(code + comment)
    n = '\n'.join(out)
    if n != t:
        p.write_text(n)
        changed.append(str(p.relative_to(root)))
print('\n'.join(changed))
