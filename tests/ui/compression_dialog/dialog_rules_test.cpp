// The dialog's rules for its fields, its two modes and its settings.
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "dialog_fixture.h"

namespace {

TEST_F(DialogTest, TheHandOverAddsARowInTheDefaultModeAndShowsTheDialog) {
  settings_with(archiver("7zz"));
  // A German default locale groups digits with a dot, so a size written through it would read
  // 1.500 and fail the check below. The default is process-wide and is put back right after the
  // hand-over.
  QLocale::setDefault(QLocale(QLocale::German));
  // The name holds its extension twice, in different case, to show which of the two goes when the
  // archive name is made.
  const int row = hand_over("Film.Avi.avi", QByteArray(1500, 'x'));
  QLocale::setDefault(QLocale::c());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->handed_over());
  EXPECT_EQ(dialog->windowTitle(), " Default compression settings");
  EXPECT_EQ(dialog->status_label->text(), " Default compression settings");
  EXPECT_TRUE(dialog->default_mode());
  EXPECT_EQ(cell(row, PACK_FILENAME), "Film.Avi.avi");
  EXPECT_EQ(cell(row, PACK_STATUS), "");
  EXPECT_EQ(cell(row, PACK_PATH), home.filePath("Film.Avi.avi"));
  // The size cell is the plain byte count, a comma and 18 zeros.
  EXPECT_EQ(cell(row, PACK_SIZE), "1500," + QString(18, '0'));
  // The extension is removed once, its first occurrence in any case.
  EXPECT_EQ(cell(row, PACK_ARCHIVE_NAME), "Film.avi");
  for (int c : {PACK_LEVEL, PACK_SPLIT, PACK_PASSWORD}) EXPECT_EQ(cell(row, c), "");
  // Showing applied the settings to the dialog: archiver searched.
  EXPECT_EQ(archiver_searches, 1);
  // The path shown is the one loaded from settings.ini.
  EXPECT_EQ(shown_paths, QStringList({settings.general.archiver}));
  EXPECT_EQ(dialog->compress_only_radio->text(), "Compress file(s) only");
  EXPECT_EQ(dialog->cancel_button->text(), "Cancel");
  // A second hand-over while visible only adds a row.
  hand_over("second.bin");
  EXPECT_EQ(archiver_searches, 1);
  EXPECT_EQ(dialog->rows()->row_count(), 2);
}

// One archiver file name and what the dialog must show for it. With an empty name the settings
// carry no archiver path.
struct ArchiverCase {
  const char* name;  // "" for none
  const char* type_label;
  bool split_possible;
};

class ArchiverShown : public DialogTest, public ::testing::WithParamInterface<ArchiverCase> {};

TEST_P(ArchiverShown, TheTypeLabelAndTheSplitControlsFollowTheArchiver) {
  const ArchiverCase& c = GetParam();
  // type=2 asks for splitting in every case, so where the archiver cannot split the dialog has to
  // override the stored choice: with unzip the split radio is disabled and compress only is
  // checked.
  settings_with(QString(c.name).isEmpty() ? QString() : archiver(c.name), "type=2\r\n");
  hand_over("film.avi");
  EXPECT_EQ(dialog->archive_type_label->text(), c.type_label);
  EXPECT_EQ(dialog->compress_and_split_radio->isEnabled(), c.split_possible);
  EXPECT_EQ(dialog->split_size_edit->isEnabled(), c.split_possible);
  EXPECT_EQ(dialog->compress_and_split_radio->isChecked(), c.split_possible);
  EXPECT_EQ(dialog->compress_only_radio->isChecked(), !c.split_possible);
  // OK stays enabled even in the case without an archiver.
  EXPECT_TRUE(dialog->ok_button->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiverShown,
                         ::testing::Values(ArchiverCase{"", ".zip", false},
                                           ArchiverCase{"rar", ".rar", true},
                                           ArchiverCase{"7zz", ".7z", true},
                                           ArchiverCase{"7za", ".7z", true},
                                           ArchiverCase{"unzip", ".zip", false}));

// Lines of the [compressor] section and the values expected after reading them. The split size is
// text because the same string is compared with the field and with the default's number.
struct SectionCase {
  const char* lines;
  bool compress_only;
  const char* split;
  int level;
  int default_level;
};

class SectionRead : public DialogTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SectionRead, StoredValuesAreUsedAndUnusableOnesFallBackToTheDefaults) {
  const SectionCase& c = GetParam();
  settings_with(archiver("rar"), c.lines);
  // Applies the loaded settings directly, so no row and no visible dialog is needed.
  dialog->apply_settings();
  EXPECT_EQ(dialog->compress_only_radio->isChecked(), c.compress_only);
  EXPECT_EQ(dialog->split_size_edit->text(), c.split);
  EXPECT_EQ(QString::number(dialog->default_split()), c.split);
  EXPECT_EQ(dialog->level_slider->value(), c.level);
  EXPECT_EQ(dialog->default_level(), c.default_level);
}

// A split size counts from 1 to 100: 1 and 55 are kept, while 0, 101 and "ten" give 100. Levels 0
// and 4 are kept, while 9, -1 and "abc" give 1. Without a type line the dialog splits. Each bad
// value falls back by itself and the rest of the section still counts.
INSTANTIATE_TEST_SUITE_P(
    Table, SectionRead,
    ::testing::Values(SectionCase{"", false, "100", 1, 1},
                      SectionCase{"type=1\r\nsplitsize=55\r\nweight=4\r\n", true, "55", 4, 4},
                      SectionCase{"type=2\r\nsplitsize=1\r\nweight=0\r\n", false, "1", 0, 0},
                      SectionCase{"splitsize=0\r\nweight=abc\r\n", false, "100", 1, 1},
                      SectionCase{"splitsize=101\r\nweight=9\r\n", false, "100", 1, 1},
                      SectionCase{"splitsize=ten\r\nweight=-1\r\n", false, "100", 1, 1}));

TEST_F(DialogTest, WithoutAnArchiverTheCreationChecksCompressOnly) {
  settings_with("", "type=2\r\n");
  // Checks the other radio button first, so that the expectations hold only if apply_settings
  // moves the choice, against both this click and the stored type=2.
  dialog->compress_and_split_radio->setChecked(true);
  dialog->apply_settings();
  EXPECT_TRUE(dialog->compress_only_radio->isChecked());
  EXPECT_FALSE(dialog->compress_and_split_radio->isChecked());
}

TEST_F(DialogTest, TheDefaultPasswordIsStoredSealedAndReadBack) {
  settings_with(archiver("7zz"), "weight=2\r\n");
  hand_over("film.avi");
  // Cancel empties the list and show() brings the dialog back without a row, which is the state in
  // which OK saves the defaults instead of packing.
  dialog->cancel_clicked();
  dialog->show();
  dialog->archive_password_edit->setText("top secret");
  EXPECT_EQ(dialog->default_password(), "top secret");
  dialog->ok_clicked();  // an empty list: the defaults are saved
  // The dialog may hide only after ok_clicked has returned, so events are processed until it does;
  // the stored values are read after that.
  ASSERT_TRUE(wait_for([&] { return !dialog->isVisible(); }));
  const QString sealed = stored("compressor", "password");
  EXPECT_NE(sealed, "<none>");
  // Looks for a part of the password, so that a value holding the plain text among other
  // characters fails as well.
  EXPECT_FALSE(sealed.contains("secret"));
  EXPECT_EQ(stored("compressor", "type"), "2");
  EXPECT_EQ(stored("compressor", "weight"), "2");
  EXPECT_EQ(stored("general", "autozip"), "1");  // the rest of the file is kept
  // Starts from blank settings, so the password found afterwards can only have come from the file,
  // through load_settings and the unsealing.
  settings = Settings{};
  load_settings(settings);
  dialog->apply_settings();
  EXPECT_EQ(dialog->default_password(), "top secret");
  EXPECT_EQ(dialog->archive_password_edit->text(), "top secret");
}

// Showing the dialog again puts the settings in force into its fields and
// reads no file: an edit of settings.ini meanwhile is not taken, while what
// was typed and not saved with OK is dropped.
TEST_F(DialogTest, ShowingAgainTakesTheSettingsInForceAndReadsNoFile) {
  const QString rar = archiver("rar");
  settings_with(rar, "splitsize=60\r\nweight=2\r\n");
  hand_over("film.avi");
  EXPECT_EQ(dialog->split_size_edit->text(), "60");
  // Three levels are in play: 2 was loaded, 4 is set here and never saved, 5 is written to the
  // file below. Ending at 2 rules out both of the others.
  dialog->level_slider->setValue(4);
  EXPECT_EQ(dialog->default_level(), 4);
  // Hides the dialog, so that the next hand-over shows it anew; while it is visible a hand-over
  // only adds a row.
  dialog->cancel_clicked();
  // Written without load_settings, so the settings in memory still hold 60 and 2.
  write_ini("[general]\r\nwinrar=" + rar.toUtf8() +
            "\r\n[compressor]\r\nsplitsize=30\r\nweight=5\r\n");
  hand_over("film.avi");
  EXPECT_EQ(dialog->split_size_edit->text(), "60");
  EXPECT_EQ(dialog->default_split(), 60);
  EXPECT_EQ(dialog->level_slider->value(), 2);
  EXPECT_EQ(dialog->default_level(), 2);
}

// The default loaded first, the text put into the field, and what the field and the default must
// be afterwards.
struct SplitCase {
  const char* default_before;
  const char* typed;
  const char* field_after;
  const char* default_after;
};

class DefaultSplit : public DialogTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(DefaultSplit, TheSplitFieldCorrectsItselfInTheDefaultMode) {
  const SplitCase& c = GetParam();
  settings_with(archiver("rar"), "splitsize=" + QByteArray(c.default_before) + "\r\n");
  hand_over("film.avi");
  // The results depend on the starting default, so the test stops here if it was not loaded.
  ASSERT_EQ(QString::number(dialog->default_split()), c.default_before);
  dialog->split_size_edit->setText(c.typed);
  EXPECT_EQ(dialog->split_size_edit->text(), c.field_after);
  EXPECT_EQ(QString::number(dialog->default_split()), c.default_after);
  // The field rewrites its own text while handling a change; the busy mark must be clear again
  // afterwards.
  EXPECT_FALSE(dialog->split_edit_busy());
}

// Numbers are pulled into 1 to 100: 0 becomes 1 and 250 becomes 100. "5x" keeps its digits and
// gives 5. An empty field brings the default back, so 60 stays 60, except that a default of 1
// turns into 100.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultSplit,
    ::testing::Values(SplitCase{"100", "0", "1", "1"}, SplitCase{"100", "250", "100", "100"},
                      SplitCase{"100", "42", "42", "42"}, SplitCase{"1", "", "100", "100"},
                      SplitCase{"60", "", "60", "60"}, SplitCase{"99", "", "99", "99"},
                      SplitCase{"100", "", "100", "100"}, SplitCase{"100", "5x", "5", "5"}));

TEST_F(DialogTest, TheSplitKeyFilterWorksInTheDefaultModeOnly) {
  settings_with(archiver("rar"));
  const int row = hand_over("film.avi");
  // With the old text selected the first key replaces it; otherwise the digits would be added to
  // the 100 already there.
  dialog->split_size_edit->selectAll();
  // Real key events are needed here, since setText would bypass the key filter.
  QTest::keyClicks(dialog->split_size_edit, "4a2");
  EXPECT_EQ(dialog->split_size_edit->text(), "42");
  EXPECT_EQ(dialog->default_split(), 42);
  dialog->row_clicked(row);
  dialog->split_size_edit->selectAll();
  QTest::keyClicks(dialog->split_size_edit, "7b");
  // Typed per file, the letter gets through the keys and is dropped by the field.
  EXPECT_EQ(dialog->split_size_edit->text(), "7");
  EXPECT_EQ(cell(row, PACK_SPLIT), "7");
}

TEST_F(DialogTest, PerFileTheSplitCellFollowsTheFieldAndAnEmptyFieldMeansTheRunsSize) {
  settings_with(archiver("rar"), "splitsize=60\r\n");
  const int row = hand_over("film.avi");
  hand_over("other.avi");
  dialog->row_clicked(row);
  // The field showed the default already: nothing changed, nothing stored.
  EXPECT_EQ(cell(row, PACK_SPLIT), "");
  // Unlike the click before it, this changes the field's text, and a change is what gets stored in
  // the row.
  dialog->split_size_edit->setText("7");
  EXPECT_EQ(cell(row, PACK_SPLIT), "7");
  // Another row without a size of its own takes the default shown as its own.
  dialog->row_clicked(1);
  // The field went from 7 back to 60 when the row changed, and that change is stored as if it had
  // been typed.
  EXPECT_EQ(cell(1, PACK_SPLIT), "60");
  dialog->row_clicked(row);
  EXPECT_EQ(dialog->split_size_edit->text(), "7");
  // For a row an empty field clears the cell, whereas in the default mode it would be filled with
  // the default again.
  dialog->split_size_edit->setText("");
  EXPECT_EQ(cell(row, PACK_SPLIT), "");
  EXPECT_EQ(dialog->default_split(), 60);
  // The next entry is stored, not swallowed.
  dialog->split_size_edit->setText("8");
  EXPECT_EQ(cell(row, PACK_SPLIT), "8");
  dialog->split_size_edit->setText("0");
  EXPECT_EQ(dialog->split_size_edit->text(), "1");
  EXPECT_EQ(cell(row, PACK_SPLIT), "1");
  // The limits of the default mode hold for a row too, so 300 is cut to 100, yet the default stays
  // at 60.
  dialog->split_size_edit->setText("300");
  EXPECT_EQ(cell(row, PACK_SPLIT), "100");
  EXPECT_EQ(dialog->default_split(), 60);
}

struct NameCase {
  const char* typed;
  const char* kept;
};

class ArchiveNames : public DialogTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ArchiveNames, ArchiveExtensionsAreStrippedFromTheName) {
  settings_with(archiver("rar"));
  const int row = hand_over("film.avi");
  dialog->row_clicked(row);
  // setText replaces the whole name at once, so the handler sees the finished text and not each
  // letter on its way.
  dialog->archive_name_edit->setText(GetParam().typed);
  EXPECT_EQ(dialog->archive_name_edit->text(), GetParam().kept);
  EXPECT_EQ(cell(row, PACK_ARCHIVE_NAME), GetParam().kept);
}

// Extensions are removed anywhere in the name and in any case, so "my.zipper" loses its ".zip" and
// leaves "myper". Removal repeats until nothing matches: ".r.rarar" without its inner ".rar" is
// ".rar", which then goes as well. ".7z" is not among those removed, as "a.Ace.zip.7z" shows.
INSTANTIATE_TEST_SUITE_P(Table, ArchiveNames,
                         ::testing::Values(NameCase{"film.RAR.tar", "film"},
                                           NameCase{"my.zipper", "myper"},
                                           NameCase{"holiday 2024", "holiday 2024"},
                                           NameCase{"a.Ace.zip.7z", "a.7z"},
                                           NameCase{".r.rarar", ""}));

struct PasswordCase {
  const char* typed;
  const char* cell;
};

class RowPasswords : public DialogTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(RowPasswords, APasswordEqualToTheDefaultIsNotTheRowsOwn) {
  settings_with(archiver("7zz"));
  const int row = hand_over("film.avi");
  // No row is chosen yet, so this sets the default password; after row_clicked the same field
  // belongs to the row.
  dialog->archive_password_edit->setText("shared");
  EXPECT_EQ(dialog->default_password(), "shared");
  dialog->row_clicked(row);
  dialog->archive_password_edit->setText(GetParam().typed);
  EXPECT_EQ(cell(row, PACK_PASSWORD), GetParam().cell);
  EXPECT_EQ(dialog->default_password(), "shared");
}

// An empty cell means that the row has no password of its own. Typing the default again or
// clearing the field both lead there, and neither changes the default.
INSTANTIATE_TEST_SUITE_P(Table, RowPasswords,
                         ::testing::Values(PasswordCase{"own one", "own one"},
                                           PasswordCase{"shared", ""}, PasswordCase{"", ""}));

TEST_F(DialogTest, TheListMasksPasswords) {
  settings_with(archiver("7zz"));
  const int row = hand_over("film.avi");
  dialog->row_clicked(row);
  dialog->archive_password_edit->setText("abc");
  const QModelIndex index = dialog->rows()->index(row, PACK_PASSWORD);
  // data() is what the view displays, while cell() gives the stored text. Eight asterisks for
  // three letters also keep the length hidden.
  EXPECT_EQ(dialog->rows()->data(index).toString(), "********");
  EXPECT_EQ(dialog->archive_password_edit->echoMode(), QLineEdit::Password);
}

TEST_F(DialogTest, ARowKeepsItsLevelWhenTheBackgroundBringsTheDefaultsBack) {
  settings_with(archiver("rar"), "weight=2\r\n");
  const int row = hand_over("film.avi");
  hand_over("other.avi");
  dialog->row_clicked(row);
  EXPECT_EQ(dialog->windowTitle(), " Compression settings for \"film.avi\"");
  EXPECT_EQ(dialog->status_label->text(), dialog->windowTitle());
  EXPECT_FALSE(dialog->default_mode());
  EXPECT_TRUE(dialog->archive_name_edit->isEnabled());
  EXPECT_EQ(dialog->archive_name_edit->text(), "film");
  // The row gets 4 while the default is 2, so each later check can tell which of the two the
  // slider shows.
  dialog->level_slider->setValue(4);
  EXPECT_EQ(cell(row, PACK_LEVEL), "4");
  EXPECT_EQ(dialog->default_level(), 2);

  // A click on a label, not on a field or a row, leaves the per-file mode.
  QTest::mouseClick(dialog->compression_label, Qt::LeftButton);
  EXPECT_TRUE(dialog->default_mode());
  // Moving the slider back to the default must not be taken for an edit of the row, whose cell
  // keeps its 4.
  EXPECT_EQ(dialog->level_slider->value(), 2);
  EXPECT_EQ(cell(row, PACK_LEVEL), "4");
  EXPECT_FALSE(dialog->archive_name_edit->isEnabled());
  EXPECT_EQ(dialog->archive_name_edit->text(), "");
  EXPECT_TRUE(dialog->pack_list->selectionModel()->selectedRows().isEmpty());
  // The other row, never chosen, has no level of its own.
  EXPECT_EQ(cell(1, PACK_LEVEL), "");
  // In the default mode the track bar sets the default.
  dialog->level_slider->setValue(5);
  EXPECT_EQ(dialog->default_level(), 5);
  EXPECT_EQ(cell(row, PACK_LEVEL), "4");
}

TEST_F(DialogTest, TheDesignCaptionCountsAsPerFileMode) {
  // This caption lacks the leading space of the one set by a hand-over, and default_mode() is
  // false while it stands.
  EXPECT_EQ(dialog->windowTitle(), "Default compression settings");
  EXPECT_FALSE(dialog->default_mode());
  // Before any hand-over the fields' handlers store nothing.
  dialog->level_slider->setValue(3);
  EXPECT_EQ(dialog->default_level(), 1);
}

TEST_F(DialogTest, OkWithAnEmptyListSavesTheDefaultsHidesAndShowsTheUploadPage) {
  settings_with(archiver("rar"));
  hand_over("film.avi");
  // The hand-over put the dialog into its default mode; cancelling leaves that mode with an empty
  // list.
  dialog->cancel_clicked();
  dialog->show();
  dialog->compress_only_radio->setChecked(true);
  dialog->ok_clicked();
  ASSERT_TRUE(wait_for([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(upload_pages, 1);
  EXPECT_EQ(stored("compressor", "type"), "1");
  EXPECT_EQ(stored("compressor", "splitsize"), "100");
  EXPECT_EQ(stored("compressor", "weight"), "1");
  // Nothing was packed, so no file may reach the intake.
  EXPECT_TRUE(handed.isEmpty());
  // With compress only the run gets volume size 0, although a split size of 100 is stored.
  EXPECT_EQ(dialog->run()->defaults().volume_mb, 0);
}

TEST_F(DialogTest, CancelDropsEveryRowAndPacksNothing) {
  settings_with(archiver("rar"));
  hand_over("a.avi");
  hand_over("b.avi");
  dialog->cancel_clicked();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->rows()->row_count(), 0);
  // settings_with wrote no [compressor] section, so a type could be here only if Cancel had saved
  // the defaults.
  EXPECT_EQ(stored("compressor", "type"), "<none>");
}

TEST_F(DialogTest, TheCloseButtonHidesAndKeepsTheRows) {
  settings_with(archiver("rar"));
  hand_over("a.avi");
  // Closing the window differs from Cancel, which would drop the row.
  dialog->close();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->rows()->row_count(), 1);
}

}  // namespace

// A long file name never widens the dialog: the status line shortens it in
// the middle (the whole title in its tooltip), and the dialog with OK and
// Cancel stays inside the screen, in both languages.
TEST_F(DialogTest, ALongFileNameKeepsTheDialogInsideTheScreen) {
  // 246 letters and ".avi" make 250 characters, close to the usual limit of 255 bytes; hand_over
  // really creates the file, so the name cannot be longer at will.
  const QString name = QString(246, QChar('n')) + ".avi";
  for (const bool german : {false, true}) {
    SCOPED_TRACE(german ? "German" : "English");
    german ? apply_german_texts() : apply_english_texts();
    // The first pass leaves its row in the list, so the second must click the index returned here
    // and not row 0.
    const int row = hand_over(name);
    dialog->row_clicked(row);
    // Lets pending layout and resize events run before the geometry is read.
    pump_for(50);
    const QRect screen = dialog->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << dialog->frameGeometry().width();
    for (QPushButton* b : {dialog->ok_button, dialog->cancel_button}) {
      // A button's position is relative to its parent and has to be mapped to the screen before
      // the two can be compared.
      const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
      EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.width();
    }
    const QString title = QString(msg(Msg::FileCompressionTitle)).replace("%s", name);
    EXPECT_EQ(dialog->windowTitle(), title);
    EXPECT_EQ(dialog->status_label->toolTip(), title);
    EXPECT_NE(dialog->status_label->text(), title);
    // U+2026 is the ellipsis that stands for the part left out.
    EXPECT_TRUE(dialog->status_label->text().contains(QChar(0x2026)));
    // The label's wish for width feeds the layout, so a wider one would push the dialog outwards.
    EXPECT_LE(dialog->status_label->sizeHint().width(), dialog->width());
    // Back to the defaults: the short title shows whole, without a tooltip.
    dialog->back_to_defaults();
    EXPECT_EQ(dialog->status_label->text(), msg(Msg::DefaultCompressionTitle));
    EXPECT_TRUE(dialog->status_label->toolTip().isEmpty());
  }
  // The texts are shared by the whole process, so the German ones must not stay behind for later
  // tests.
  apply_english_texts();
}

// Every status a row can get shows in its column without a word cut off
// (German ones are the longest), and the list still needs no horizontal
// scroll bar, in both languages.
TEST_F(DialogTest, NoWordOfARowsStatusIsCutOff) {
  for (const bool german : {false, true}) {
    SCOPED_TRACE(german ? "German" : "English");
    german ? apply_german_texts() : apply_english_texts();
    hand_over("film.avi");
    pump_for(50);
    QTableView* list = dialog->pack_list;
    // An item's text keeps a margin on either side.
    const int margins =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    // Words are measured one by one, since a status can wrap at its spaces but a single word wider
    // than the column would be cut.
    for (const QString& status : {msg(Msg::SplitDone), msg(Msg::SplitFailed),
                                  msg(Msg::CompressionDone), msg(Msg::CompressionFailed)})
      for (const QString& word : status.split(' ', Qt::SkipEmptyParts))
        EXPECT_LE(list->fontMetrics().horizontalAdvance(word) + margins,
                  list->columnWidth(PACK_STATUS))
            << word.toStdString();
    // The other columns keep their room at the dialog's designed size.
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // Drops the row and hides the dialog, so the German pass starts with an empty list and a new
    // showing.
    dialog->cancel_clicked();
  }
  apply_english_texts();
}
