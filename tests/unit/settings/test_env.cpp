// Every test of this program keeps the per-user key and the program folder in
// temporary folders, never in the home folder of whoever runs them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

namespace {

class TempConfigHome : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    qputenv("XDG_CONFIG_HOME", dir_->filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir_->filePath("data").toUtf8());
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

const auto* const config_env = ::testing::AddGlobalTestEnvironment(new TempConfigHome);  // NOLINT

}  // namespace
