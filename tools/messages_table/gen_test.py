import os, re, sys
root = sys.argv[1]
p = root + '/tests/unit/settings/language_test.cpp'
t = open(p).read()
assert 'all_messages()' in t, 'test not in the old form'
start = t.index('TEST(Language, TextsAreExactBytes)')
end = t.index('#ifndef Q_OS_WIN\n// Away')
seg = t[start:end]
def camel(n): return ''.join(x[:1].upper() + x[1:] for x in n.split('_'))
seg = re.sub(r'&msg_(\w+)', lambda m: 'Msg::' + camel(m.group(1)), seg)
seg = seg.replace('const QString* msg;', 'Msg id;').replace('c.msg->toUtf8()', 'msg(c.id).toUtf8()')
assert 'msg_' not in seg and '->' not in seg, seg
head = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'test_head.cpp.in')).read()
tail = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'test_tail.cpp.in')).read()
open(p, 'w').write(head + seg + tail)
