// vondrix-upload against the local service: what it prints, what the service
// stored, what history.dat and the links file get, and its exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include "command_fixture.h"
#include "history/history_entry.h"
#include "support/files.h"
#include "support/hostile_server.h"
#include "support/local_service.h"
#include "text/number_format.h"

namespace {

// Both links of one upload as printed. The second is called del because delete is a C++ keyword.
struct Link {
  QString download, del;
};

// Lines of stdout in the plain form: "download<TAB>delete".
QList<Link> plain_links(const QByteArray& out) {
  QList<Link> links;
  for (const QByteArray& line : out.split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> parts = line.split('\t');
    // EXPECT and not ASSERT, since ASSERT_* returns without a value and cannot be used in a
    // function that returns a list. The scan therefore goes on after a bad line, and value(1)
    // gives an empty string where indexing would run past the end.
    EXPECT_EQ(parts.size(), 2) << line.toStdString();
    links.append({QString::fromUtf8(parts.value(0)), QString::fromUtf8(parts.value(1))});
  }
  return links;
}

QStringList text_lines(const QString& path) {
  return QString::fromLocal8Bit(file_bytes(path)).split("\r\n", Qt::SkipEmptyParts);
}

// The line the window writes for `path` with these links, stamped as `line` is.
QString window_line(const QString& path, qint64 size, const Link& link, const QString& line) {
  // The time of the upload cannot be known beforehand, so everything from the fifth field on is
  // copied out of the line under test. A comparison with the result therefore checks name, links
  // and size, but not the stamp. The size goes in as MiB with two decimals: 300000 bytes are about
  // 0.286.
  const QString stamp = line.section('|', 4);
  return history_entry_line(path, link.download, link.del,
                            format_fixed(double(size) / 1024 / 1024, 2), stamp);
}

struct RunCase {
  const char* name;
  bool json;
  bool folder;      // the files lie in a folder that is given instead
  bool no_history;  // --no-history
};

class UploadRuns : public UploadCommandTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(UploadRuns, EveryFileIsStoredAndItsLinksPrintedAndRecorded) {
  const RunCase c = GetParam();
  QMap<QString, QByteArray> content;  // path -> bytes
  QByteArray big(300000, Qt::Uninitialized);
  // 31 is odd, so the pattern runs through all 256 byte values before it repeats (7, 38, 69, ...).
  // NUL, CR and LF are among them, so a body treated as text somewhere on the way would come back
  // changed.
  for (int i = 0; i < big.size(); ++i) big[i] = char((i * 31 + 7) & 0xff);
  QDir(files.path()).mkdir("folder");
  const QString dir = c.folder ? "folder/" : "";
  // The space is deliberate: the history shows this name as first_file.bin, while the JSON output
  // keeps it as it is on disk.
  content[make_file(dir + "first file.bin", big)] = big;
  content[make_file(dir + "second.txt", "second file\n")] = "second file\n";
  const QString links_file = home.filePath("links.txt");

  QStringList args = {"--links-file", links_file};
  if (c.json) args << "--json";
  if (c.no_history) args << "--no-history";
  if (c.folder)
    args << files.filePath("folder");
  else
    args << content.keys();
  const Result r = run(args);
  ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();

  // One line per file, each file's link giving back its bytes.
  QMap<QString, Link> by_path;
  if (c.json) {
    for (const QByteArray& line : r.out.split('\n')) {
      if (line.isEmpty()) continue;
      QJsonParseError error;
      const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
      ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
      const QString path = o["path"].toString();
      // Has to stop the test here: content[path] below would insert an empty entry for an unknown
      // path, and the later comparisons would run against it.
      ASSERT_TRUE(content.contains(path)) << path.toStdString();
      EXPECT_EQ(o["name"].toString(), QFileInfo(path).fileName());
      EXPECT_EQ(o["size"].toInteger(), content[path].size());
      EXPECT_TRUE(QDateTime::fromString(o["time"].toString(), Qt::ISODate).isValid());
      by_path[path] = {o["download_link"].toString(), o["delete_link"].toString()};
    }
  } else {
    // Plain lines carry no name: they come in the order the files were given
    // (a folder in its listing order, which the history shows as well).
    const QList<Link> links = plain_links(r.out);
    ASSERT_EQ(links.size(), 2);
    // Each link is matched to its file by what it downloads, which works because the two contents
    // differ. A link that gives back neither adds nothing to by_path, and the size check after the
    // branches fails.
    for (const Link& link : links) {
      const QByteArray stored = vx::test::http_get(link.download);
      for (auto it = content.begin(); it != content.end(); ++it)
        if (stored == it.value()) by_path[it.key()] = link;
    }
  }
  ASSERT_EQ(by_path.size(), 2) << r.out.toStdString();
  for (auto it = by_path.begin(); it != by_path.end(); ++it) {
    // Hashes keep a failure message short; comparing the bytes themselves could print 300000 of
    // them. For the plain form this is the second download through the same link.
    EXPECT_EQ(sha256_hex(vx::test::http_get(it->download)), sha256_hex(content[it.key()]));
    EXPECT_TRUE(it->del.startsWith(service.base_url() + "/delete/")) << it->del.toStdString();
  }

  // history.dat holds the lines the window writes; the links file the download links.
  const QStringList history = text_lines(history_path());
  if (c.no_history) {
    EXPECT_FALSE(QFileInfo::exists(history_path()));
  } else {
    ASSERT_EQ(history.size(), 2);
    for (const QString& line : history) {
      const QString name = line.section('|', 0, 0);
      // A name other than first_file.bin is taken for the second file. A wrong name still fails,
      // because the expected line is built from the real path.
      const QString path = name == "first_file.bin" ? files.filePath(dir + "first file.bin")
                                                    : files.filePath(dir + "second.txt");
      EXPECT_EQ(line, window_line(path, content[path].size(), by_path[path], line));
    }
  }
  QStringList downloads;
  for (const Link& l : by_path) downloads << l.download;
  QStringList written = text_lines(links_file);
  // by_path is ordered by path and the links file by when it was written, so both lists are sorted
  // and only their contents are compared.
  written.sort();
  downloads.sort();
  EXPECT_EQ(written, downloads);
  // text_lines drops empty pieces, so a missing line end after the last link would go unnoticed
  // without this check.
  EXPECT_TRUE(file_bytes(links_file).endsWith("\r\n"));
  // Nothing of the window's saved queue.
  EXPECT_FALSE(QFileInfo::exists(home.filePath("~queue.tmp")));
}

// The name field becomes the end of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, UploadRuns,
                         ::testing::Values(RunCase{"files", false, false, false},
                                           RunCase{"folder", false, true, false},
                                           RunCase{"json", true, false, false},
                                           RunCase{"json_folder_no_history", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadCommandTest, AFailedUploadIsTriedAgainAndStoredOnce) {
  const QByteArray bytes(200000, 'r');
  const QString path = make_file("retry.bin", bytes);
  // The first try breaks off after 50000 of the 200000 bytes. The fault is used up by it, so the
  // next try gets through.
  service.fault("upload", "drop", "after=50000");
  const Result r = run({path});
  ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
  const QList<Link> links = plain_links(r.out);
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(vx::test::http_get(links[0].download), bytes);
  // A second file here would mean that the broken try had left its part behind.
  EXPECT_EQ(service.stored_files().size(), 1) << service.stored_files().join(' ').toStdString();
  EXPECT_EQ(text_lines(history_path()).size(), 1);
  // The failed try is named on stderr with the file.
  EXPECT_TRUE(r.err.contains("retry.bin: ")) << r.err.toStdString();
}

TEST_F(UploadCommandTest, NoRetriesLeftTheFileFailsNamedAndTheNextStillGoesUp) {
  const QString bad = make_file("refused.bin", QByteArray(5000, 'b'));
  const QString good = make_file("good.bin", QByteArray(6000, 'g'));
  // One 503 is enough: refused.bin is given first and meets it, and with --retries 0 that answer
  // is final. good.bin then finds no fault waiting.
  service.fault("upload", "status", "status=503");
  const Result r = run({"--retries", "0", bad, good});
  EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(("Not uploaded: " + bad).toUtf8())) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("503")) << r.err.toStdString();
  const QList<Link> links = plain_links(r.out);
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(vx::test::http_get(links[0].download), QByteArray(6000, 'g'));
  const QStringList history = text_lines(history_path());
  ASSERT_EQ(history.size(), 1);
  EXPECT_TRUE(history[0].startsWith("good.bin|"));
}

// A reply with a download link but no usable delete link is a failed
// upload, named as such: not a file the service refused, and nothing of it
// is recorded.
TEST_F(UploadCommandTest, AReplyWithoutADeleteLinkIsNamedForWhatItIs) {
  // Both replies report one saved file with a download link. The first ends there; the second has
  // a line where the delete link belongs, but it is not a link.
  const QByteArray replies[] = {"savedfiles=1\nhttp://127.0.0.1:9/d/1.html\n",
                                "savedfiles=1\nhttp://127.0.0.1:9/d/1.html\nremoved\n"};
  for (const QByteArray& reply : replies) {
    SCOPED_TRACE(reply.toStdString());
    vx::test::HostileServer upload_host(vx::test::HostileServer::fixed(200, reply));
    const QByteArray port = QByteArray::number(service.port());
    // Only uploadhost points at the server with the fixed reply; site stays with the local
    // service. The file is written anew in each round because each round's server has its own
    // port.
    put_file(home.filePath("settings.ini"),
             "[service]\r\nsite=127.0.0.1:" + port + "\r\nuploadhost=up{server}{carrier}.localhost:" +
                 QByteArray::number(upload_host.port()) + "\r\n");
    const QString path = make_file("one.bin", QByteArray(3000, 'o'));
    const Result r = run({"--retries", "0", path});
    EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("no usable delete link")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("forbidden")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(history_path()));
  }
}

TEST_F(UploadCommandTest, FilesThatCannotBeQueuedAreNamedAndTheOthersGoUp) {
  const QString good = make_file("good.bin", "good");
  const QString empty = make_file("empty.bin", "");
  const QString fifo = files.filePath("pipe");
  // Opening a pipe for reading blocks until a writer comes, and none does here. A command that
  // simply opened it would hang instead of reporting it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // history.dat holds one entry per line, so a name with a line break in it would tear its entry
  // in two.
  const QString broken = make_file("two\nlines.bin", "x");
  const QString missing = files.filePath("missing.bin");
  // A folder holding a name whose bytes are no UTF-8 text.
  ASSERT_TRUE(QDir(files.path()).mkdir("odd"));
  // The path is put together from bytes because a QString cannot carry a lone 0xFF through to the
  // file system. For the same reason the file is made with open() and not with make_file.
  const QByteArray raw = QFile::encodeName(files.filePath("odd")) + "/bad\xff.bin";
  const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  const Result r = run({good, empty, fifo, broken, missing, files.filePath("odd")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(plain_links(r.out).size(), 1) << r.out.toStdString();
  // The other two refusals are recognised by their reasons below. Together with the file inside
  // "odd", which counts for its folder, they make five of the six arguments.
  for (const QString& named : {empty, fifo, missing})
    EXPECT_TRUE(r.err.contains(named.toUtf8())) << named.toStdString() << "\n"
                                                << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("line break")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("not valid text")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("5 of 6 files not uploaded.")) << r.err.toStdString();
}

// An argument whose bytes are no text is refused by name, even when a file
// carries the name it turns into (U+FFFD in place of the byte): that file is
// not sent instead.
TEST_F(UploadCommandTest, AnArgumentWhoseBytesAreNoTextIsRefused) {
  // This file only has to exist: it lies where a lossy conversion of the bad argument would point.
  // If it were sent, there would be a second link.
  const QString stand_in = make_file(QString("bad") + QChar(0xFFFD) + ".bin", "stand-in");
  const QString good = make_file("good.bin", "good");
  QProcess p;
  prepare(p, {});
  // The shell hands over the byte 0xFF as it is; QProcess would encode it.
  const QStringList args = p.arguments();
  // After -c and the script, sh takes the next argument as $0, here the command itself, and the
  // rest as "$@". printf turns the octal \377 into the byte 0xFF, so the bad path comes last,
  // after good.bin. The folder travels in the variable D, so its path needs no quoting inside the
  // script.
  p.setArguments(
      QStringList{"-c", "exec \"$0\" \"$@\" \"$(printf '%s/bad\\377.bin' \"$D\")\"", p.program()} +
      args + QStringList{good});
  QProcessEnvironment env = p.processEnvironment();
  env.insert("D", files.path());
  p.setProcessEnvironment(env);
  p.setProgram("/bin/sh");
  p.start();
  ASSERT_TRUE(p.waitForFinished(60000));
  const QByteArray err = p.readAllStandardError();
  EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
  EXPECT_TRUE(err.contains("not valid text")) << err.toStdString();
  const QList<Link> links = plain_links(p.readAllStandardOutput());
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(vx::test::http_get(links[0].download), "good");
  Q_UNUSED(stand_in);
}

struct UsageCase {
  const char* name;
  QStringList args;
  const char* says = "";  // part of the message on standard error
};

class BadUsage : public UploadCommandTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BadUsage, EndsWithTwoAndUploadsNothing) {
  // A good file is added to every case, so that the exit code comes from the option and not from a
  // missing file, which ends with 2 as well. For the bare "-j" the file's path stands where the
  // number belongs.
  const Result r = run(GetParam().args + QStringList{make_file("f.bin", "f")});
  EXPECT_EQ(r.exit_code, 2) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_FALSE(r.err.isEmpty());
  EXPECT_TRUE(r.err.contains(GetParam().says)) << r.err.toStdString();
  EXPECT_TRUE(service.stored_files().isEmpty());
}

// 0 and 9 lie just outside the allowed range of 1 to 8. The negative count is joined with "=" so
// that -1 cannot be read as an option of its own.
INSTANTIATE_TEST_SUITE_P(Table, BadUsage,
                         ::testing::Values(UsageCase{"unknown_option", {"--nonsense"}},
                                           UsageCase{"retries_not_a_number", {"--retries", "many"}},
                                           UsageCase{"retries_negative", {"--retries=-1"}},
                                           UsageCase{"parallel_zero",
                                                     {"--parallel", "0"},
                                                     "--parallel takes a whole number from 1 to 8: 0"},
                                           UsageCase{"parallel_above_eight",
                                                     {"-j", "9"},
                                                     "--parallel takes a whole number from 1 to 8: 9"},
                                           UsageCase{"parallel_not_a_number",
                                                     {"-j", "four"},
                                                     "from 1 to 8: four"},
                                           UsageCase{"parallel_without_number", {"-j"}},
                                           UsageCase{"no_such_program_folder",
                                                     {"--settings", "/nonexistent/vx"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadCommandTest, NoFileOrUnusableSettingsEndWithTwo) {
  EXPECT_EQ(run({}).exit_code, 2);
  // settings.ini that is a folder cannot be read: nothing is sent with defaults.
  QFile::remove(home.filePath("settings.ini"));
  // mkdir fails while a file of that name exists, so this also proves that the removal above
  // worked.
  ASSERT_TRUE(QDir(home.path()).mkdir("settings.ini"));
  const Result r = run({make_file("f.bin", "f")});
  EXPECT_EQ(r.exit_code, 2);
  // Without this check the exit code alone could stem from some other usage error.
  EXPECT_TRUE(r.err.contains("settings.ini")) << r.err.toStdString();
}

}  // namespace
