/*
 * Pins down how IniFile reads, changes and writes settings files, mostly on byte arrays in memory
 * and in the last tests on real files. A test typically parses bytes, looks values up by section
 * and key, writes some, and compares the bytes that come out. Two promises run through the tests:
 * lines that were not written keep their text, and line ends come out as CR LF. The encoding tests
 * add that UTF-16 and UTF-32 input goes back out in its own encoding. One test relies on a counter
 * shared by the whole class, so it compares differences and not totals.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <vector>

namespace {

// The key dec stands in both sections with different values, so a lookup that ignored the section
// would show. The blanks around some values are there to be trimmed.
const QByteArray kSample =
    "; made by hand\n"
    "[General]\n"
    "Text = spaced value  \n"
    "empty=\n"
    "dec=42\n"
    "neg=-7\n"
    "hex=0x1F\n"
    "HEXUP=0X10\n"
    "allbits=0xFFFFFFFF\n"
    "word=abc\n"
    "half=12abc\n"
    "blank=   \n"
    "five=5\n"
    "zero=0\n"
    "eq=a=b\n"
    "spacedint= 17 \n"
    "; not=a key\n"
    "[other]\n"
    "dec=1\n";

TEST(IniFile, ReadingRules) {
  const IniFile ini = IniFile::from_bytes(kSample);
  // The defaults are chosen to stand out: neither "DEF" nor -99 occurs in the sample, so seeing
  // one means that the value was missing or could not be read as asked.
  struct Case {
    const char* section;
    const char* key;
    QString as_string;  // read_string with default "DEF"
    int as_integer;     // read_integer with default -99
    bool as_bool;       // read_bool with default true
  };
  // An empty value is still a value: read_string gives "" and not the default, while read_integer
  // falls back. Hex counts as a number, 0x1F being 16 + 15 = 31, and 0xFFFFFFFF fills all 32 bits
  // and so reads as -1. Digits followed by letters, as in 12abc, are no number. A value is split
  // from its key at the first equals sign, so eq holds "a=b".
  const std::vector<Case> cases = {
      {"general", "missing", "DEF", -99, true},
      {"nosuch", "dec", "DEF", -99, true},
      {"general", "empty", "", -99, true},
      {"general", "blank", "", -99, true},
      {"general", "text", "spaced value", -99, true},
      {"general", "dec", "42", 42, true},
      {"general", "neg", "-7", -7, true},
      {"general", "hex", "0x1F", 31, true},
      {"general", "hexup", "0X10", 16, true},
      {"general", "allbits", "0xFFFFFFFF", -1, true},
      {"general", "word", "abc", -99, true},
      {"general", "half", "12abc", -99, true},
      {"general", "five", "5", 5, true},
      {"general", "zero", "0", 0, false},
      {"general", "eq", "a=b", -99, true},
      {"general", "spacedint", "17", 17, true},
      {"GENERAL", "DEC", "42", 42, true},
      {"Other", "Dec", "1", 1, true},
      {"general", "; not", "DEF", -99, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.read_string(c.section, c.key, "DEF"), c.as_string);
    EXPECT_EQ(ini.read_integer(c.section, c.key, -99), c.as_integer);
    EXPECT_EQ(ini.read_bool(c.section, c.key, true), c.as_bool);
  }
  // With a default of true the table cannot tell a fallback from a value read as true. Asking
  // again with false shows that a missing key and a word both give the default.
  EXPECT_FALSE(ini.read_bool("general", "missing", false));
  EXPECT_FALSE(ini.read_bool("general", "word", false));
  EXPECT_TRUE(ini.has_key("GENERAL", "Empty"));
  EXPECT_FALSE(ini.has_key("general", "missing"));
}

TEST(IniFile, AcceptsEveryLineEnd) {
  for (const QByteArray& eol : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
    SCOPED_TRACE(eol.toHex().toStdString());
    // The doubled line end makes an empty line before [b], and the last line has no end at all.
    const IniFile ini =
        IniFile::from_bytes("[a]" + eol + "x=1" + eol + "y=2" + eol + eol + "[b]" + eol + "z=3");
    EXPECT_EQ(ini.read_string("a", "x", "?"), "1");
    EXPECT_EQ(ini.read_string("a", "y", "?"), "2");
    EXPECT_EQ(ini.read_string("b", "z", "?"), "3");
    // The empty line is kept once, so CR LF counts as one break and not two, and the last line
    // gains the end it lacked.
    EXPECT_EQ(ini.to_bytes(), "[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\nz=3\r\n");
  }
}

TEST(IniFile, ByteOrderMarkIsSkippedAndNotWritten) {
  // A mark left in the text would sit in front of "[a]" and keep that line from being a section
  // header.
  const IniFile ini = IniFile::from_bytes("\xEF\xBB\xBF[a]\r\nx=1\r\n");
  EXPECT_EQ(ini.read_string("a", "x", "?"), "1");
  EXPECT_EQ(ini.to_bytes(), "[a]\r\nx=1\r\n");
}

TEST(IniFile, AFirstLineThatLooksLikeAMarkStaysAsItIs) {
  // A UTF-8 file whose first line starts with the bytes of a byte-order mark.
  for (const QByteArray& start : {QByteArray("\xFF\xFE\x00\x00", 4), QByteArray("\xFF\xFE"),
                                  QByteArray("\xFE\xFF"), QByteArray("\xEF\xBB\xBF")}) {
    // The leading mark is dropped on reading. If the rest were written bare, the next load would
    // take the start of the first line for the file's own mark and decode it wrongly or lose it.
    const IniFile ini = IniFile::from_bytes("\xEF\xBB\xBF" + start + "x\r\n[a]\r\nx=1\r\n");
    ASSERT_FALSE(ini.bad_encoding());
    const IniFile again = IniFile::from_bytes(ini.to_bytes());
    EXPECT_FALSE(again.bad_encoding()) << start.toHex().constData();
    EXPECT_EQ(again.read_string("a", "x", "?"), "1");
    // A second round must change nothing more, so repeated saves do not add or eat marks.
    EXPECT_EQ(again.to_bytes(), ini.to_bytes());
  }
  // A UTF-16/32 file whose first character is a second mark (and a NUL after
  // it, so that without that mark the file would start like a UTF-32 one).
  for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE,
                              QStringConverter::Utf32LE, QStringConverter::Utf32BE}) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    // In UTF-16LE this gives FF FE, FF FE, 00 00. Losing the first pair would leave FF FE 00 00,
    // which is the UTF-32LE mark.
    const QByteArray bytes =
        encoder.encode(QString(QChar(0xFEFF)) + QChar(0) + QStringLiteral("x\r\n[a]\r\nx=1\r\n"));
    const IniFile ini = IniFile::from_bytes(bytes);
    ASSERT_FALSE(ini.bad_encoding()) << bytes.toHex().constData();
    EXPECT_EQ(ini.read_string("a", "x", "?"), "1");
    EXPECT_EQ(ini.to_bytes(), bytes) << bytes.toHex().constData();
  }
}

TEST(IniFile, FirstOfDuplicateSectionsAndKeysWins) {
  // Section names match without regard to case, so [A] is a duplicate of [a].
  IniFile ini = IniFile::from_bytes("[a]\nx=1\nx=2\n[A]\nx=3\ny=4\n");
  EXPECT_EQ(ini.read_string("a", "x", "?"), "1");
  // The later section is not merged into the first, so its y stays out of reach and the default
  // comes back.
  EXPECT_EQ(ini.read_string("a", "y", "?"), "?");
  ini.write_string("a", "x", "9");
  // The write changes only the line that reads see. The duplicates stay in the file as they were.
  EXPECT_EQ(ini.to_bytes(), "[a]\r\nx=9\r\nx=2\r\n[A]\r\nx=3\r\ny=4\r\n");
}

TEST(IniFile, WritesInPlaceAtSectionEndAndAtFileEnd) {
  IniFile ini = IniFile::from_bytes(
      "; top comment\n"
      "[One]\n"
      "Alpha = old  \n"
      "keep = same  \n"
      "odd line without equals\n"
      "\n"
      "; about two\n"
      "[two]\n"
      "b=2\n");
  ini.write_string("one", "ALPHA", "new");  // existing key, other spelling
  ini.write_string("one", "keep", "same");  // unchanged: line stays as written
  ini.write_string("one", "gamma", "g");    // new key: after the section's last key
  ini.write_integer("two", "c", -3);
  ini.write_bool("three", "on", true);  // new section: end of file
  ini.write_bool("three", "off", false);
  // A changed line keeps the file's spelling of the key but loses the blanks around the equals
  // sign. The new gamma follows keep, ahead of the odd line and of the comment that belongs to the
  // next section.
  EXPECT_EQ(ini.to_bytes(),
            "; top comment\r\n"
            "[One]\r\n"
            "Alpha=new\r\n"
            "keep = same  \r\n"
            "gamma=g\r\n"
            "odd line without equals\r\n"
            "\r\n"
            "; about two\r\n"
            "[two]\r\n"
            "b=2\r\n"
            "c=-3\r\n"
            "[three]\r\n"
            "on=1\r\n"
            "off=0\r\n");
  EXPECT_EQ(ini.sections(), QStringList({"One", "two", "three"}));
  // The line without an equals sign is kept in the file but is not listed as a key.
  EXPECT_EQ(ini.keys("ONE"), QStringList({"Alpha", "keep", "gamma"}));
}

TEST(IniFile, ValueWithLineBreaksCannotAddLines) {
  IniFile ini;
  // Written as it stands, this value would end its line and open a [premium] section of its own.
  ini.write_string("member", "username", "x\r\n[premium]\nenabled=1");
  EXPECT_FALSE(ini.has_section("premium"));
  // One line end for the new [member] header and one for the username line.
  EXPECT_EQ(ini.to_bytes().count("\r\n"), 2);
}

TEST(IniFile, UnknownBytesSurviveARewrite) {
  // A comment in another code page is not valid UTF-8; it must come back as it was.
  const QByteArray odd =
      "; Gr\xF6\xDF"
      "e\r\n";
  // The two odd bytes stand in a comment, so the write below touches another line and must not
  // re-encode this one.
  IniFile ini = IniFile::from_bytes(odd + "[a]\r\nx=1\r\n");
  ini.write_string("a", "x", "2");
  EXPECT_EQ(ini.to_bytes(), odd + "[a]\r\nx=2\r\n");
}

TEST(IniFile, NonAsciiValuesRoundTripAsUtf8) {
  IniFile ini;
  // The literal is split because a hex escape takes in as many hex digits as follow, and the "b"
  // and "e" of "ber" are such digits.
  ini.write_string("general", "winrar",
                   QString::fromUtf8("/opt/\xc3\xbc"
                                     "ber/rar"));
  EXPECT_EQ(ini.to_bytes(),
            "[general]\r\nwinrar=/opt/\xc3\xbc"
            "ber/rar\r\n");
  EXPECT_EQ(IniFile::from_bytes(ini.to_bytes()).read_string("general", "winrar", ""),
            QString::fromUtf8("/opt/\xc3\xbc"
                              "ber/rar"));
}

TEST(IniFile, LoadAndSave) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("a.ini");
  IniFile ini;
  EXPECT_EQ(ini.load(path), IniFile::LoadResult::Missing);
  // Loading a missing file must not create it.
  EXPECT_FALSE(QFile::exists(path));

  ini.write_string("s", "k", "v");
  ASSERT_TRUE(ini.save(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "[s]\r\nk=v\r\n");
  // Saving may leave nothing beside the target, such as a temporary file.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.ini"}));

  IniFile again;
  EXPECT_EQ(again.load(path), IniFile::LoadResult::Loaded);
  EXPECT_EQ(again.read_string("S", "K", ""), "v");

  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
  EXPECT_EQ(again.load(dir.filePath("folder.ini")), IniFile::LoadResult::NotAFile);
  // The failed load also dropped what the object held from the load before, so old settings cannot
  // pass for those of the new path.
  EXPECT_FALSE(again.has_section("s"));
}

// Reading a file parses each of its lines once; lookups and writes after it
// never decode the file again, so a big file costs its size once and not once
// per key.
TEST(IniFile, EachLineIsParsedOnceHoweverManyKeysAreLookedUp) {
  QByteArray bytes = "[general]\r\nhistory=0\r\n; " + QByteArray(512 * 1024, 'x') + "\r\n";
  // Counts the section header, the history line and the long comment; the loop adds one for each
  // key line.
  int lines = 3;
  for (int i = 0; i < 2000; ++i, ++lines) bytes += "key" + QByteArray::number(i) + "=v\r\n";
  // The counter belongs to the class and has already counted the lines of earlier tests, so only
  // the difference means anything.
  const qint64 before = IniFile::lines_parsed();
  IniFile ini = IniFile::from_bytes(bytes);
  EXPECT_EQ(IniFile::lines_parsed() - before, lines);

  const qint64 loaded = IniFile::lines_parsed();
  for (int round = 0; round < 40; ++round) {
    EXPECT_EQ(ini.read_string("general", "history", ""), "0");
    EXPECT_EQ(ini.read_integer("general", "missing", 7), 7);
    // The 2000 numbered keys and history.
    EXPECT_EQ(ini.keys("general").size(), 2001);
  }
  ini.write_string("general", "history", "1");        // a changed line
  ini.write_string("general", "language", "german");  // a new line
  ini.write_string("display", "value", "200");        // a new section
  // Only the lines written were parsed.
  EXPECT_EQ(IniFile::lines_parsed() - loaded, 4);
  EXPECT_EQ(ini.read_string("general", "history", ""), "1");
  EXPECT_EQ(ini.read_string("display", "value", ""), "200");
}

TEST(IniFile, Utf16WithItsByteOrderMarkIsReadAndWrittenAsUtf16) {
  const QString text = QString::fromUtf8("[a]\r\nname=J\xc3\xbcrgen\r\n; note\r\n");
  for (const auto encoding :
       {QStringConverter::Utf16LE, QStringConverter::Utf16BE, QStringConverter::Utf32LE}) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(text);
    IniFile ini = IniFile::from_bytes(bytes);
    EXPECT_FALSE(ini.bad_encoding());
    EXPECT_EQ(ini.read_string("a", "name", ""), QString::fromUtf8("J\xc3\xbcrgen"));
    EXPECT_EQ(ini.to_bytes(), bytes);  // unchanged: byte for byte
    // The new key goes after name, the last key, and so ahead of the closing comment.
    ini.write_string("a", "x", "1");
    // The encoder writes its mark only at the start of its output, and the first one has already
    // done so; a new one is needed to get it again.
    QStringEncoder again(encoding, QStringConverter::Flag::WriteBom);
    EXPECT_EQ(ini.to_bytes(),
              again.encode(QString::fromUtf8("[a]\r\nname=J\xc3\xbcrgen\r\nx=1\r\n; note\r\n")));
  }
  // A byte-order mark the rest does not live up to: the bytes stay as they are.
  const QByteArray broken("\xFF\xFE[\0a\0]\0x", 9);
  const IniFile ini = IniFile::from_bytes(broken);
  EXPECT_TRUE(ini.bad_encoding());
  // Only the missing line end is added; the bytes that could not be decoded are passed through.
  EXPECT_EQ(ini.to_bytes(), broken + "\r\n");
}

TEST(IniFile, OnlyRegularFilesUpToTheLimitAreRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath("fifo.ini");
  // Opening a FIFO for reading normally blocks until a writer appears, so the kind of file has to
  // be found out without waiting on it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  IniFile ini;
  EXPECT_EQ(ini.load(fifo), IniFile::LoadResult::NotAFile);
  EXPECT_EQ(ini.load("/dev/null"), IniFile::LoadResult::NotAFile);

  const QString limit = dir.filePath("limit.ini");
  QFile f(limit);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QByteArray head = "[a]\r\nk=v\r\n";
  // Fills the file to exactly the limit with one long comment line, which shows that the limit
  // itself is still allowed.
  f.write(head + QByteArray(IniFile::max_file_bytes - head.size(), ';'));
  f.close();
  EXPECT_EQ(ini.load(limit), IniFile::LoadResult::Loaded);
  EXPECT_EQ(ini.read_string("a", "k", ""), "v");
  ASSERT_TRUE(f.open(QIODevice::Append));
  // One byte more takes the file over the limit.
  f.write(";");
  f.close();
  EXPECT_EQ(ini.load(limit), IniFile::LoadResult::TooLarge);
  // As with a folder, the refused load leaves the object empty, although the same path was loaded
  // well just before.
  EXPECT_FALSE(ini.has_section("a"));
}

}  // namespace
