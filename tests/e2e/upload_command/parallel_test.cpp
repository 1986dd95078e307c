// Several uploads at once (--parallel) through a link with a delay: every
// file goes up once and gets its own links, whichever finishes first; with
// one at a time the files go in the order given.

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <algorithm>

#include "command_fixture.h"
#include "support/delay_proxy.h"

using namespace vx::test;

namespace {

struct AtOnce {
  const char* name;
  int uploads;
};

class ParallelUploads : public UploadCommandTest, public ::testing::WithParamInterface<AtOnce> {
 protected:
  // The most uploads the service was reading at one moment.
  int most_at_once() {
    std::vector<std::pair<qint64, int>> edges;
    for (const auto& v : service.requests()) {
      const QJsonObject r = v.toObject();
      if (r["call"].toString() != "upload") continue;
      edges.push_back({r["started_ms"].toInteger(), 1});
      edges.push_back({r["ended_ms"].toInteger(), -1});
    }
    std::sort(edges.begin(), edges.end());
    int now = 0, most = 0;
    for (const auto& [at, step] : edges) most = std::max(most, now += step);
    return most;
  }
};

TEST_P(ParallelUploads, EveryFileGoesUpOnceWithItsOwnLinks) {
  const int at_once = GetParam().uploads;
  DelayProxy proxy(service.port(), 10);
  ASSERT_NE(proxy.port(), 0);
  const QByteArray port = QByteArray::number(proxy.port());
  put_file(home.filePath("settings.ini"),
           "[service]\r\nsite=127.0.0.1:" + port + "\r\ndownload=127.0.0.1:" + port +
               "\r\nuploadhost=up{server}{carrier}.localhost:" + port + "\r\n");

  // Mixed sizes; the first four are read slowly, so that with four at once
  // they are in flight together. An empty file is refused by the size
  // rules; the fifth upload is answered 503 once and goes on its next try.
  const int sizes[] = {300000, 90000, 200000, 150000, 1, 1000, 64 * 1024, 5};
  QStringList paths;
  QMap<QString, QByteArray> content;
  for (int i = 0; i < int(std::size(sizes)); ++i) {
    QByteArray bytes(sizes[i], Qt::Uninitialized);
    for (int b = 0; b < bytes.size(); ++b) bytes[b] = char((b * 7 + i * 31) % 251);
    const QString path = make_file(QString("file%1.bin").arg(i), bytes);
    paths << path;
    content[path] = bytes;
  }
  const QString empty = make_file("empty.bin", {});
  QStringList args = paths;
  args.insert(3, empty);
  service.fault("upload", "slow", "rate=50000", 4);
  service.fault("upload", "status", "status=503");

  const Result r = run(QStringList{"--json", "-j", QString::number(at_once)} + args);
  EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();  // the empty file did not go up

  // One object per input: links for each file, a reason for the empty one.
  QStringList order;
  QMap<QString, QString> link_of;
  int refused = 0;
  for (const QByteArray& line : r.out.split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    const QString path = o["path"].toString();
    if (o.contains("error")) {
      EXPECT_EQ(path, empty);
      ++refused;
      continue;
    }
    EXPECT_FALSE(link_of.contains(path)) << path.toStdString() << " printed twice";
    link_of[path] = o["download_link"].toString();
    order << path;
  }
  EXPECT_EQ(refused, 1);
  ASSERT_EQ(link_of.size(), paths.size()) << r.out.toStdString() << r.err.toStdString();
  for (const QString& path : paths)
    EXPECT_EQ(http_get(link_of[path]), content[path]) << path.toStdString();
  EXPECT_TRUE(r.err.contains("503")) << r.err.toStdString();

  // The history has each file once, with its link.
  const QStringList history =
      QString::fromLocal8Bit(file_bytes(history_path())).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(history.size(), paths.size());
  for (const QString& path : paths)
    EXPECT_EQ(history.filter(link_of[path]).size(), 1) << path.toStdString();

  if (at_once == 1) {
    EXPECT_EQ(order, paths);  // one after another, in the order given
    EXPECT_EQ(most_at_once(), 1);
  } else {
    EXPECT_EQ(most_at_once(), at_once);
  }
  // The connections of the run's clients carry file after file.
  EXPECT_LE(proxy.accepted(), 2 * at_once + 2);
}

INSTANTIATE_TEST_SUITE_P(Table, ParallelUploads,
                         ::testing::Values(AtOnce{"one_at_a_time", 1}, AtOnce{"four_at_once", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
