// Qt's own texts (standard buttons, file dialog) follow the program's language.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "text/language.h"

namespace {

QStringList button_texts(const QDialogButtonBox& box) {
  return {box.button(QDialogButtonBox::Yes)->text(), box.button(QDialogButtonBox::No)->text(),
          box.button(QDialogButtonBox::Cancel)->text()};
}

TEST(QtTexts, StandardButtonsSpeakTheChosenLanguageAndSwitchWithIt) {
  const auto buttons = QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel;
  const QStringList english = {"&Yes", "&No", "Cancel"};
  const QStringList german = {"&Ja", "&Nein", "Abbrechen"};

  apply_english_texts();
  QDialogButtonBox open_box(buttons);  // stays open across the switches
  EXPECT_EQ(button_texts(QDialogButtonBox(buttons)), english);

  apply_german_texts();
  QCoreApplication::processEvents();  // open windows hear of the change from the event loop
  EXPECT_EQ(button_texts(QDialogButtonBox(buttons)), german)
      << "Qt's German translation (qt6-translations-l10n) not loaded";
  EXPECT_EQ(button_texts(open_box), german);
  // The file dialog's texts come from the same translation.
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Suchen in:");

  apply_german_texts();  // applying the table again changes nothing
  EXPECT_EQ(button_texts(QDialogButtonBox(buttons)), german);

  apply_english_texts();
  QCoreApplication::processEvents();
  EXPECT_EQ(button_texts(QDialogButtonBox(buttons)), english);
  EXPECT_EQ(button_texts(open_box), english);
}

}  // namespace
