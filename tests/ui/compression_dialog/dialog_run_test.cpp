// OK packs the list with the rar-kind stand-in while the window goes on.
#include <QRandomGenerator>

#include "dialog_fixture.h"
#include "ui/error_display.h"

namespace {

QString standin_rar() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../standin/rar");
}

QByteArray random_bytes(qint64 size) {
  QByteArray data(size, Qt::Uninitialized);
  QRandomGenerator gen(7);
  for (qint64 i = 0; i < size; ++i) data[i] = char(gen.bounded(256));
  return data;
}

class DialogRun : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    settings_with(standin_rar(), "type=2\r\nsplitsize=1\r\n");
  }
  QStringList names() const { return QDir(home.path()).entryList({"*.rar"}, QDir::Files); }
};

TEST_F(DialogRun, OkPacksEveryRowHandsTheVolumesOverAndHides) {
  const int big = hand_over("big.avi", random_bytes(2 * 1048576 + 1));
  const int small = hand_over("small.txt", "small");
  dialog->row_clicked(small);
  dialog->split_size_edit->setText("");  // this row: the run's volume size
  dialog->compress_only_radio->setChecked(true);
  dialog->ok_clicked();
  EXPECT_EQ(dialog->run()->defaults().volume_mb, 0);
  EXPECT_FALSE(dialog->ok_button->isEnabled());
  ASSERT_TRUE(wait_for([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(upload_pages, 1);
  // "Compress file only": rows without a volume size of their own get one archive.
  EXPECT_EQ(handed, QStringList({home.filePath("big.rar"), home.filePath("small.rar")}));
  EXPECT_EQ(cell(big, PACK_STATUS), "Compression done");
  EXPECT_EQ(cell(small, PACK_STATUS), "Compression done");
  EXPECT_EQ(stored("compressor", "type"), "1");
  // Rows stay after the run; the controls OK disabled stay so until shown again.
  EXPECT_EQ(dialog->rows()->row_count(), 2);
  EXPECT_FALSE(dialog->ok_button->isEnabled());
  dialog->show();
  EXPECT_TRUE(dialog->ok_button->isEnabled());
}

TEST_F(DialogRun, CompressAndSplitUsesTheDefaultVolumeSize) {
  hand_over("big.avi", random_bytes(2 * 1048576 + 1));
  ASSERT_TRUE(dialog->compress_and_split_radio->isChecked());
  dialog->ok_clicked();
  EXPECT_EQ(dialog->run()->defaults().volume_mb, 1);
  ASSERT_TRUE(wait_for([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(handed, QStringList({home.filePath("big.part1.rar"), home.filePath("big.part2.rar"),
                                 home.filePath("big.part3.rar")}));
  EXPECT_EQ(cell(0, PACK_STATUS), "Splitting done");
}

TEST_F(DialogRun, DuringTheRunOkStaysDisabledAndCancelEndsTheArchiver) {
  qputenv("VX_STANDIN_SLEEP", "20000");
  hand_over("big.avi", random_bytes(2 * 1048576 + 1));
  dialog->ok_clicked();
  ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(home.filePath("big.part1.rar")); }));
  EXPECT_TRUE(dialog->run()->running());
  EXPECT_TRUE(dialog->progress_bar->isVisible());
  EXPECT_TRUE(dialog->progress_bar->format().startsWith("Compressing big.avi .."));
  EXPECT_EQ(cell(0, PACK_STATUS), "Compressing big.avi ..");
  // Closed and shown again by a new hand-over: OK is still disabled.
  dialog->close();
  hand_over("more.avi");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->ok_button->isEnabled());
  EXPECT_FALSE(dialog->split_size_edit->isEnabled());
  dialog->ok_clicked();  // ignored while the run works
  dialog->cancel_clicked();
  EXPECT_FALSE(dialog->run()->running());
  EXPECT_EQ(dialog->rows()->row_count(), 0);
  EXPECT_TRUE(names().isEmpty());
  pump_for(200);
  EXPECT_TRUE(handed.isEmpty());
  EXPECT_EQ(upload_pages, 0);
  qunsetenv("VX_STANDIN_SLEEP");
}

TEST_F(DialogRun, ClosingTheProgramDuringARunEndsTheArchiverAndRemovesItsOutput) {
  qputenv("VX_STANDIN_SLEEP", "20000");
  hand_over("big.avi", random_bytes(2 * 1048576 + 1));
  dialog->ok_clicked();
  ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(home.filePath("big.part1.rar")); }));
  dialog.reset();
  EXPECT_TRUE(names().isEmpty());
  qunsetenv("VX_STANDIN_SLEEP");
}

// A row that fails keeps the dialog open with its status in view, says why
// in a box and in the memo, and names the file in the window's status line.
TEST_F(DialogRun, AFailedRowKeepsTheDialogOpenAndIsShown) {
  ScriptedDialogs* scripted = dialogs;
  QStringList memo;
  set_error_display([&](const QString& text) { memo << text; });
  qputenv("VX_STANDIN_FAIL", "2");
  hand_over("big.avi", random_bytes(2 * 1048576 + 1));
  dialog->ok_clicked();
  ASSERT_TRUE(wait_for([&] { return !dialog->run()->running(); }));
  qunsetenv("VX_STANDIN_FAIL");
  pump_for(100);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(cell(0, PACK_STATUS), "Splitting failed!");
  EXPECT_TRUE(dialog->ok_button->isEnabled());  // OK tries it again
  ASSERT_EQ(scripted->asked.size(), 1u);
  const QString text = scripted->asked[0].text;
  EXPECT_EQ(text,
            "\"big.avi\" could not be packed, so nothing of it is uploaded.\n"
            "The archiver ended with exit code 2.\nCreating archive\ncannot write: disk full");
  EXPECT_EQ(scripted->asked[0].caption, "Upload aborted!");
  EXPECT_EQ(memo, QStringList({text}));
  EXPECT_EQ(statuses, QStringList({"Not packed: big.avi"}));
  EXPECT_EQ(upload_pages, 0);
  EXPECT_TRUE(handed.isEmpty());
  EXPECT_TRUE(names().isEmpty());

  // Tried again, it goes, and the dialog closes.
  dialog->ok_clicked();
  ASSERT_TRUE(wait_for([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(handed.size(), 3);
  EXPECT_EQ(cell(0, PACK_STATUS), "Splitting done");
  set_error_display({});
}

TEST_F(DialogRun, CancelAfterAnEarlierOkRemovesThePackedRowsToo) {
  hand_over("a.bin", "aaaa");
  dialog->compress_only_radio->setChecked(true);
  dialog->ok_clicked();
  ASSERT_TRUE(wait_for([&] { return !dialog->isVisible(); }));
  hand_over("b.bin", "bbbb");
  EXPECT_EQ(dialog->rows()->row_count(), 2);
  dialog->cancel_clicked();
  EXPECT_EQ(dialog->rows()->row_count(), 0);
  EXPECT_EQ(handed, QStringList({home.filePath("a.rar")}));
}

}  // namespace
