// Every file of the seed corpus, run through its target once.
#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>
#include <QFile>
#include <map>
#include <string>

#include "fuzz_target.h"

namespace {

std::map<std::string, FuzzEntry>& targets() {
  static std::map<std::string, FuzzEntry> all;
  return all;
}

QString corpus_root() { return QStringLiteral(VX_FUZZ_CORPUS); }

}  // namespace

bool register_fuzz_target(const char* name, FuzzEntry entry) {
  targets()[name] = entry;
  return true;
}

TEST(FuzzCorpus, EveryTargetHasSeeds) {
  ASSERT_FALSE(targets().empty());
  for (const auto& [name, entry] : targets()) {
    const QDir dir(corpus_root() + "/" + QString::fromStdString(name));
    EXPECT_FALSE(dir.entryList(QDir::Files).isEmpty()) << "no seeds for " << name;
  }
}

TEST(FuzzCorpus, EverySeedRunsThroughItsTarget) {
  for (const auto& [name, entry] : targets()) {
    const QDir dir(corpus_root() + "/" + QString::fromStdString(name));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(file));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
      const QByteArray bytes = f.readAll();
      // A crash or a failed check aborts the program: the last name printed is the input.
      std::fprintf(stderr, "%s/%s\n", name.c_str(), qPrintable(file));
      entry(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size()));
    }
  }
}
