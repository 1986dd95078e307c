// Progress shows what has left the machine: against a service that reads
// slowly, the percentage keeps pace with what the service has read, however
// much the socket's send buffer took at once.
#include <QJsonArray>
#include <algorithm>
#include <chrono>
#include <vector>

#include "run_fixture.h"

namespace {

qint64 steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Shown {
  qint64 at_ms;
  int percent;
};

struct ShownText {
  qint64 at_ms;
  QString text;
};

// "ETA: 2.5 min" or "ETA: 1.2 hrs" in minutes; -1 for anything else.
double eta_minutes(const QString& panel) {
  const QStringList words = panel.split(' ');
  if (words.size() != 3 || words[0] != "ETA:") return -1;
  bool ok = false;
  const double n = words[1].toDouble(&ok);
  if (!ok) return -1;
  return words[2] == "hrs" ? n * 60 : words[2] == "min" ? n : -1;
}

}  // namespace

TEST_F(EngineRun, ShownProgressKeepsPaceWithWhatTheServiceHasRead) {
  const qint64 bytes = 5 * 1000 * 1000;
  add_file("slow.bin", bytes);
  service_->fault("upload", "slow", "rate=100000");  // 100 KB/s

  // Every value the row's progress cell takes while the file is sent, and
  // every percentage panel text (one row: the file's percentage).
  std::vector<Shown> shown;
  QObject::connect(queue_.get(), &UploadQueue::row_changed, [&](int row, RowFields fields) {
    if (row == 0 && (fields & RowField::Progress))
      shown.push_back({steady_ms(), queue_->progress(0)});
  });
  // The overall remaining time and the speed as they were shown.
  std::vector<ShownText> eta, speed;
  view_.on_panel = [&](Panel panel, const QString& text) {
    if (panel == Panel::Progress && text.endsWith(" %"))
      shown.push_back({steady_ms(), text.chopped(2).toInt()});
    if (panel == Panel::Status && text.startsWith("ETA:")) eta.push_back({steady_ms(), text});
    if (panel == Panel::Speed && !text.isEmpty()) speed.push_back({steady_ms(), text});
  };

  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end(120000));
  ASSERT_EQ(download_links().size(), 1);
  // One try: the fixture's 2 s stall limit did not take the seconds the
  // send buffer needed to drain for a stall.
  EXPECT_TRUE(view_.errors.isEmpty()) << view_.errors.join('\n');

  const QList<QJsonObject> uploads = requests("upload");
  ASSERT_EQ(uploads.size(), 1);
  std::vector<std::pair<qint64, qint64>> reads;
  for (const QJsonValue& v : uploads[0].value("reads").toArray())
    reads.emplace_back(v[0].toInteger(), v[1].toInteger());
  ASSERT_GE(reads.size(), 2u);
  const double total = static_cast<double>(reads.back().second);
  ASSERT_GE(total, static_cast<double>(bytes));
  // The service needed its 50 s: the slowing was in force.
  EXPECT_GE(reads.back().first - reads.front().first, 40000);

  // What the service had read at a moment, in percent of the whole.
  const auto read_percent = [&](qint64 at_ms) {
    auto it = std::upper_bound(reads.begin(), reads.end(), at_ms,
                               [](qint64 t, const auto& r) { return t < r.first; });
    if (it == reads.begin()) return 0.0;
    return 100.0 * static_cast<double>(std::prev(it)->second) / total;
  };

  // Updates all along the way, not a jump to the end.
  ASSERT_GE(shown.size(), 30u);
  int between_20_and_80 = 0;
  for (const Shown& s : shown) {
    const double served = read_percent(s.at_ms);
    EXPECT_NEAR(s.percent, served, 10.0)
        << "at " << (s.at_ms - reads.front().first) << " ms after the first byte was read";
    if (s.percent >= 20 && s.percent <= 80) ++between_20_and_80;
  }
  EXPECT_GE(between_20_and_80, 10);
  EXPECT_EQ(queue_->progress(0), 100);
  // The finished file counts whole in the run's sum.
  EXPECT_NEAR(rc_->run_done_kb(), static_cast<double>(bytes) / 1024, 0.001);

  // The speed is the line's, most of the time (a sample over a burst of
  // acknowledgements reads higher).
  ASSERT_GE(speed.size(), 20u);
  std::vector<double> kbs;
  for (const ShownText& s : speed) {
    const QStringList words = s.text.split(' ');  // "Speed: 99.93 KB/s"
    ASSERT_EQ(words.size(), 3) << s.text;
    kbs.push_back(words[1].toDouble());
  }
  std::nth_element(kbs.begin(), kbs.begin() + kbs.size() / 2, kbs.end());
  EXPECT_NEAR(kbs[kbs.size() / 2], 100, 30);

  // The remaining time, from a few seconds in while a quarter of a minute
  // is left, is within a quarter of the time the service took to the end
  // (plus the tenth of a minute the text is rounded to).
  const qint64 end_ms = reads.back().first;
  int judged = 0;
  for (const ShownText& e : eta) {
    const double true_minutes = static_cast<double>(end_ms - e.at_ms) / 60000;
    if (e.at_ms - reads.front().first < 4000 || true_minutes < 0.25) continue;
    ++judged;
    EXPECT_NEAR(eta_minutes(e.text), true_minutes, true_minutes / 4 + 0.05)
        << qPrintable(e.text) << " at " << (e.at_ms - reads.front().first) << " ms";
  }
  EXPECT_GE(judged, 20);
}

// Under a rate limit the peer acknowledges the chunks in bursts; the speed
// panel shows the line's speed, not one burst's.
TEST_F(EngineRun, SpeedPanelStaysNearTheRateLimit) {
  settings_.upload.max_rate = 400;
  add_file("rate.bin", 4 * 1000 * 1000);
  std::vector<ShownText> speed;
  view_.on_panel = [&](Panel panel, const QString& text) {
    if (panel == Panel::Speed && !text.isEmpty()) speed.push_back({steady_ms(), text});
  };
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end(120000));
  ASSERT_EQ(download_links().size(), 1);
  ASSERT_GE(speed.size(), 20u);
  int judged = 0;
  for (const ShownText& s : speed) {
    const QStringList words = s.text.split(' ');  // "Speed: 399.60 KB/s"
    ASSERT_EQ(words.size(), 3) << s.text;
    if (s.at_ms - speed.front().at_ms < 1000) continue;
    ++judged;
    EXPECT_LE(words[1].toDouble(), 2 * 400) << qPrintable(s.text);
  }
  EXPECT_GE(judged, 20);
}
