// 7-Zip's archives and volumes are on the intake's archive list, so a volume
// above the threshold is offered as an archive and never packed again.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/intake.h"
#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

TEST(IntakeSevenZipNames, AVolumeAboveTheThresholdIsAnArchive) {
  app_dir.clear();
  Settings settings;
  QTemporaryDir dir;
  app_dir = dir.path() + "/";
  settings.general.auto_upload = false;
  settings.general.autozip = true;
  settings.general.autozip_at = 1;
  apply_english_texts();
  auto scripted = std::make_unique<ScriptedDialogs>();
  ScriptedDialogs* dialogs = scripted.get();
  Dialogs::install(std::move(scripted));
  {
    MainWindow window(settings);
    Intake intake(&window, settings);
    QStringList handed_over;
    intake.set_compressor_hand_off(
        [&](const QString& path, const QString&, qint64) { handed_over << path; });
    const auto make = [&](const QString& name) {
      QFile f(dir.path() + "/" + name);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      EXPECT_TRUE(f.resize(2 * 1048576));
      return f.fileName();
    };
    settings.general.archiver = make("7zz");

    dialogs->answers = {Dialogs::No, Dialogs::No, Dialogs::No};
    for (const char* name : {"film.7z.001", "film.7z.002", "film.7z"})
      intake.intake_path(make(name));
    EXPECT_TRUE(handed_over.isEmpty());
    ASSERT_EQ(dialogs->asked.size(), 3u);
    for (const auto& asked : dialogs->asked) EXPECT_EQ(asked.caption, "Not too big for Vondrix ..");

    // Anything else above the threshold still goes to the compression dialog.
    intake.intake_path(make("film.7z.txt"));
    EXPECT_EQ(handed_over.size(), 1);
    EXPECT_EQ(window.queue()->row_count(), 0);
  }
  Dialogs::install(nullptr);
}

}  // namespace
