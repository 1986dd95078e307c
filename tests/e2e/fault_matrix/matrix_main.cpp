// The fault matrix runs its rows at the same time: most of a row is waiting
// (the program retries a failed upload only after 30 s), so one after the
// other the matrix would take many minutes.
//
// Started plainly, this program starts itself once per test, each copy with
// GoogleTest's sharding variables so that it runs exactly one test (or none,
// when a --gtest_filter leaves fewer tests than copies), waits for all of
// them and prints each one's output in turn. The exit code is 0 only when
// every copy passed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

bool is_copy() { return qEnvironmentVariableIsSet("GTEST_SHARD_INDEX"); }

bool only_lists(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "--gtest_list_tests") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (is_copy() || only_lists(argc, argv)) return RUN_ALL_TESTS();

  const int copies = ::testing::UnitTest::GetInstance()->total_test_count();
  QElapsedTimer clock;
  clock.start();
  std::vector<std::unique_ptr<QProcess>> procs;
  for (int i = 0; i < copies; ++i) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GTEST_TOTAL_SHARDS", QString::number(copies));
    env.insert("GTEST_SHARD_INDEX", QString::number(i));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(), args);
    procs.push_back(std::move(p));
  }
  int failed = 0, ran = 0;
  for (int i = 0; i < copies; ++i) {
    QProcess& p = *procs[i];
    // A row bounds its own waits; ctest's timeout bounds the whole.
    p.waitForFinished(-1);
    const QByteArray out = p.readAll();
    const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok) ++failed;
    if (out.contains("Running 0 tests") && ok) continue;
    ++ran;
    std::printf(
        "==== copy %d of %d: %s\n%s\n", i + 1, copies,
        ok ? "passed"
           : qPrintable(QString("FAILED (%1 %2)")
                            .arg(p.exitStatus() == QProcess::NormalExit ? "exit code" : "signal")
                            .arg(p.exitCode())),
        out.constData());
    std::fflush(stdout);
  }
  std::printf("==== fault matrix: %d rows, %d failed, %.1f s\n", ran, failed,
              static_cast<double>(clock.elapsed()) / 1000);
  return failed == 0 ? 0 : 1;
}
