import sys
root = sys.argv[1]
p = root + '/src/ui/settings_page.cpp'
t = open(p).read()
old = 'const QString* texts[] = {&msg(Msg::HelpSendBuffer), &msg(Msg::HelpRecvBuffer), &msg(Msg::HelpNetwork)};'
assert old in t
t = t.replace(old, 'const Msg texts[] = {Msg::HelpSendBuffer, Msg::HelpRecvBuffer, Msg::HelpNetwork};')
assert t.count('with_line_breaks(*texts[which - 1])') == 1
t = t.replace('with_line_breaks(*texts[which - 1])', 'with_line_breaks(msg(texts[which - 1]))')
open(p, 'w').write(t)
