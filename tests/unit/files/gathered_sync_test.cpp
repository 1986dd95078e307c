// GatheredSync: which files get synced when requests come while a sync is
// under way (a file replaced by a new one meanwhile must be synced too).
#include "files/gathered_sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryFile>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Recorder {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<ino_t> synced;  // the files synced, in order
  bool first_started = false;
  bool release = false;

  // Records the file; the first sync waits until released, so the test can
  // make its requests while that one is under way.
  int sync(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    std::unique_lock<std::mutex> g(lock);
    const bool first = synced.empty() && !first_started;
    first_started = true;
    changed.notify_all();
    if (first) changed.wait(g, [this] { return release; });
    synced.push_back(st.st_ino);
    return 0;
  }
};

ino_t inode(const QFile& f) {
  struct stat st {};
  EXPECT_EQ(::fstat(f.handle(), &st), 0);
  return st.st_ino;
}

struct Case {
  const char* name;
  std::vector<int> asked;       // files (0, 1, 2) asked for while file 0's sync is under way
  std::map<int, int> syncs_of;  // how often each file is synced in the end
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GatheredSyncTest : public ::testing::TestWithParam<Case> {};

TEST_P(GatheredSyncTest, EveryFileAskedForIsSyncedOnce) {
  const Case& c = GetParam();
  std::vector<std::unique_ptr<QTemporaryFile>> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(std::make_unique<QTemporaryFile>());
    ASSERT_TRUE(files.back()->open());
  }
  Recorder rec;
  {
    // A long interval: what is asked meanwhile is synced only by the end.
    GatheredSync sync(60 * 1000, [&rec](int fd) { return rec.sync(fd); });
    sync.request(files[0]->handle());
    {
      std::unique_lock<std::mutex> g(rec.lock);
      ASSERT_TRUE(
          rec.changed.wait_for(g, std::chrono::seconds(10), [&] { return rec.first_started; }));
    }
    for (const int f : c.asked) sync.request(files[f]->handle());
    {
      std::lock_guard<std::mutex> g(rec.lock);
      rec.release = true;
    }
    rec.changed.notify_all();
  }  // the end syncs what still waits
  std::map<int, int> seen;
  for (const ino_t ino : rec.synced)
    for (int i = 0; i < 3; ++i)
      if (inode(*files[i]) == ino) ++seen[i];
  EXPECT_EQ(seen, c.syncs_of) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, GatheredSyncTest,
    ::testing::Values(
        Case{"one more file", {1}, {{0, 1}, {1, 1}}},
        Case{"a file, then the file written in its place", {1, 2}, {{0, 1}, {1, 1}, {2, 1}}},
        Case{"the same file again and again", {1, 1, 1}, {{0, 1}, {1, 1}}},
        Case{"the file under way asked again", {0}, {{0, 2}}}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
