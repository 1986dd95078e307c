// The message table. Texts cannot be reset, so the state before any column
// was chosen is taken by a test environment, which gtest sets up before the
// first test of this program whatever their order.
#include "text/language.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <vector>

namespace {

std::vector<QString> messages_at_start;

class RecordMessagesAtStart : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const MessageRow& row : message_table()) messages_at_start.push_back(msg(row.id));
  }
};

const auto* const record_env =
    ::testing::AddGlobalTestEnvironment(new RecordMessagesAtStart);  // NOLINT

// Names a row in a failure: its index and its English text.
std::string row_name(const MessageRow& row) {
  return std::to_string(static_cast<int>(row.id)) + " \"" + row.english + "\"";
}

}  // namespace

TEST(Language, EveryMessageIsEmptyBeforeATableIsApplied) {
  ASSERT_EQ(messages_at_start.size(), kMessageCount);
  for (size_t i = 0; i < messages_at_start.size(); ++i)
    EXPECT_TRUE(messages_at_start[i].isEmpty()) << row_name(message_table()[i]);
}

// Each id reads its own row from the column of the language in force, also
// when a switch goes back to a language used before.
TEST(Language, EachIdReadsItsRowInTheChosenColumn) {
  struct Switch {
    void (*apply)();
    const char* MessageRow::*column;
  };
  const Switch switches[] = {{&apply_english_texts, &MessageRow::english},
                             {&apply_german_texts, &MessageRow::german},
                             {&apply_english_texts, &MessageRow::english}};
  for (const Switch& s : switches) {
    s.apply();
    for (const MessageRow& row : message_table())
      EXPECT_EQ(msg(row.id), QString::fromUtf8(row.*s.column)) << row_name(row);
  }
}

TEST(Language, EachTableFillsEveryMessage) {
  apply_english_texts();
  for (const MessageRow& row : message_table())
    EXPECT_FALSE(msg(row.id).isEmpty()) << "english " << row_name(row);
  apply_german_texts();
  for (const MessageRow& row : message_table())
    EXPECT_FALSE(msg(row.id).isEmpty()) << "german " << row_name(row);
}

// Texts compared as UTF-8 bytes, so a source file saved in another encoding
// or a lost line break shows up.
TEST(Language, TextsAreExactBytes) {
  struct Case {
    const char* name;
    Msg id;
    QByteArray english;
    QByteArray german;
  };
  const std::vector<Case> cases = {
      {"history_clear", Msg::HistoryClear, "Clear history", "Log leeren"},
      {"menu_copy_remove", Msg::MenuCopyRemove, "All RemoveLinks", "Alle L\xc3\xb6schLinks"},
      {"label_delete", Msg::LabelDelete, "DeleteLink:", "L\xc3\xb6schLink:"},
      {"premium_expired", Msg::PremiumExpired, "Premium account expired!",
       "Premium Account abgelaufen!"},
      {"too_big_compressed", Msg::TooBigCompressed,
       "The selected file is too big and already compressed.",
       "Die gew\xc3\xa4hlte Datei ist zu gro\xc3\x9f und bereits komprimiert."},
      {"autozip_disabled", Msg::AutozipDisabled,
       "The selected files are too big.\nYou disabled Auto-Zip to compress and upload files "
       "automatically.\nCheck your settings.",
       "Die gew\xc3\xa4hlten Dateien sind zu gro\xc3\x9f.\nSie haben Auto-Kompression zur "
       "automatischen Komprimierung und Upload der Dateien deaktiviert.\n\xc3\x9c"
       "berpr\xc3\xbc"
       "fen Sie ihre Einstellungen."},
      {"hint_auto_upload", Msg::HintAutoUpload,
       "If you enable this option files are uploaded immediately\rwhen you add them to the "
       "upload queue",
       "Wenn Sie diese Option w\xc3\xa4hlen, werden die Dateien, die Sie in\rdie Uploadliste "
       "hinzuf\xc3\xbcgen, sofort hochgeladen"},
#ifdef Q_OS_WIN
      {"opt_context_menu", Msg::OptContextMenu, "Windows context menu",
       "Windows Kontextmen\xc3\xbc"},
      {"display_head2", Msg::DisplayHead2,
       "Remember: Alpha-Blend is only available on windows XP or higher.",
       "Alpha-Blend ist nur unter Windows XP oder h\xc3\xb6her verf\xc3\xbc"
       "gbar."},
#else
      // The file manager's context menu and a compositing window manager are
      // what these options depend on here.
      {"opt_context_menu", Msg::OptContextMenu, "Context menu of the file manager",
       "Kontextmen\xc3\xbc des Dateimanagers"},
      {"display_head2", Msg::DisplayHead2,
       "Remember: transparency is only available with a compositing window manager.",
       "Transparenz ist nur mit einem Compositing-Fenstermanager verf\xc3\xbc"
       "gbar."},
      {"hint_context_menu", Msg::HintContextMenu,
       "If you select this an option will be added to the\rcontext menu of the file manager "
       "(rightclick) with\rwhich you can upload files automatically with the Vondrix Uploader",
       "Wenn Sie dies anw\xc3\xa4hlen wird eine Option ins Kontextmen\xc3\xbc des "
       "Dateimanagers\r(Rechtsklick) integriert, womit Sie Dateien automatisch mit dem\rVondrix "
       "Uploader hochladen k\xc3\xb6nnen"},
#endif
  };
  apply_english_texts();
  for (const Case& c : cases) EXPECT_EQ(msg(c.id).toUtf8(), c.english) << "english " << c.name;
  apply_german_texts();
  for (const Case& c : cases) EXPECT_EQ(msg(c.id).toUtf8(), c.german) << "german " << c.name;
}

#ifndef Q_OS_WIN
// Away from Windows no text may send the user looking for Windows features.
TEST(Language, NoTextNamesWindowsOnThisPlatform) {
  const QRegularExpression windows(R"(\bWindows\b)", QRegularExpression::CaseInsensitiveOption);
  for (auto apply : {&apply_english_texts, &apply_german_texts}) {
    apply();
    for (const MessageRow& row : message_table())
      EXPECT_FALSE(windows.match(msg(row.id)).hasMatch())
          << row_name(row) << ": " << msg(row.id).toStdString();
  }
}
#endif
