// In German, no text of the window stays English: every caption, column,
// menu entry, list entry and status text that reads the same in both
// languages is a name or a word German uses as it is.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <functional>
#include <map>
#include <utility>

#include "files/app_dir.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/compression_dialog.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/mnemonics.h"

namespace {

// Where a text sits: the object names from the window down, so that the
// English and the German walk pair up.
QString place_of(const QObject* o) {
  QStringList names;
  for (; o; o = o->parent()) {
    QString name = o->objectName();
    if (name.isEmpty() && o->parent())
      name = QString("%1#%2").arg(o->metaObject()->className()).arg(o->parent()->children().indexOf(o));
    names.prepend(name);
  }
  return names.join('/');
}

QString plain(const QString& text, Qt::TextFormat format) {
  if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text)))
    return QTextDocumentFragment::fromHtml(text).toPlainText();
  return text;
}

using Note = std::function<void(const QString& where, const QString& text)>;

// The texts of the visible controls of `top`'s window.
void note_controls(QWidget* top, const Note& note) {
  for (QWidget* c : top->findChildren<QWidget*>()) {
    if (!c->isVisible() || c->window() != top) continue;
    const QString where = place_of(c);
    if (auto* b = qobject_cast<QAbstractButton*>(c)) note(where, b->text());
    if (auto* l = qobject_cast<QLabel*>(c)) note(where, plain(l->text(), l->textFormat()));
    if (auto* g = qobject_cast<QGroupBox*>(c)) note(where + ":title", g->title());
    if (auto* t = qobject_cast<QTabWidget*>(c))
      for (int i = 0; i < t->count(); ++i) note(where + QString(":tab%1").arg(i), t->tabText(i));
    if (auto* box = qobject_cast<QComboBox*>(c))
      for (int i = 0; i < box->count(); ++i)
        note(where + QString(":item%1").arg(i), box->itemText(i));
    if (auto* view = qobject_cast<QAbstractItemView*>(c); view && view->model())
      for (int col = 0; col < view->model()->columnCount(); ++col) {
        if (qobject_cast<QHeaderView*>(c)) continue;
        if (auto* table = qobject_cast<QTableView*>(c); table && table->isColumnHidden(col))
          continue;
        note(where + QString(":column%1").arg(col),
             view->model()->headerData(col, Qt::Horizontal).toString());
      }
  }
}

Note noter(std::map<QString, QString>* texts) {
  return [texts](const QString& where, const QString& text) {
    if (!text.trimmed().isEmpty()) (*texts)[where] = shown_caption(text).trimmed();
  };
}

// Every text the window shows on any of its pages (and in its menus).
std::map<QString, QString> window_texts(MainWindow& w) {
  std::map<QString, QString> texts;
  const Note note = noter(&texts);
  auto* pages = w.findChild<QTabWidget*>("pages");
  auto* settings_tabs = w.findChild<QTabWidget*>("settings_tabs");
  for (int p = 0; p < pages->count(); ++p) {
    pages->setCurrentIndex(p);
    const int inner = pages->currentWidget() == settings_tabs->parentWidget() ||
                              pages->currentWidget()->isAncestorOf(settings_tabs)
                          ? settings_tabs->count()
                          : 1;
    for (int s = 0; s < inner; ++s) {
      if (inner > 1) settings_tabs->setCurrentIndex(s);
      note_controls(&w, note);
    }
  }
  for (QMenu* menu : w.findChildren<QMenu*>())
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) note(place_of(menu) + ":" + place_of(a) + a->text(), a->text());
  return texts;
}

// Texts German writes as English does: names, and words German uses as they are.
bool german_as_it_is(const QString& text) {
  static const QStringList same = {
      "Vondrix Uploader", "Login", "Proxy", "English", "Deutsch", "Cogent", "Level 3",
      "TeliaSonera", "TeliaSonera#2", "MB", "#", "Status", "Details", "Links", "Upload",
      "Server:", "Port:", "Reset", "Pause", "Support", "Max. Upload Rate:",
      "32768 Bytes (Normal)", "DownloadLink:", "...", "OK", "Mb"};
  if (same.contains(text)) return true;
  // Symbols and numbers, the version, an address.
  static const QRegularExpression no_words("^[^\\p{L}]*$");
  static const QRegularExpression version("^Version [0-9.]+$");
  static const QRegularExpression address("^(https?://|mailto:)?[\\w.-]+(:[0-9]+)?/?$");
  return no_words.match(text).hasMatch() || version.match(text).hasMatch() ||
         (text.contains('.') && address.match(text).hasMatch()) ||
         text.startsWith("127.0.0.1");
}

// The German texts that read as their English ones at the same place.
QStringList still_english(const std::map<QString, QString>& english,
                          const std::map<QString, QString>& german) {
  QStringList same;
  for (const auto& [where, text] : german) {
    const auto was = english.find(where);
    if (was != english.end() && was->second == text && !german_as_it_is(text))
      same << where + ": \"" + text + "\"";
  }
  return same;
}

// What `read` finds with the English texts in force, then with the German
// ones; English is in force again afterwards.
template <class Read>
auto in_both_languages(Read read) {
  apply_english_texts();
  auto english = read();
  apply_german_texts();
  auto german = read();
  apply_english_texts();
  return std::pair{std::move(english), std::move(german)};
}

TEST(GermanTexts, NoTextOfTheWindowStaysEnglish) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  app_dir = home.path() + "/";
  Settings settings;
  MainWindow w(settings);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const auto [english, german] = in_both_languages([&] { return window_texts(w); });

  ASSERT_GT(english.size(), 80u);  // the walk found the window's texts
  const QStringList same = still_english(english, german);
  EXPECT_TRUE(same.isEmpty()) << same.join('\n').toStdString();
}

// The compression dialog as the intake shows it, with a file in its list:
// its title, captions and columns.
TEST(GermanTexts, NoTextOfTheCompressionDialogStaysEnglish) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  app_dir = home.path() + "/";
  Settings settings;
  const auto texts = [&] {
    CompressionDialog dialog(settings);
    dialog.hand_over(home.path() + "/film.avi", "film.avi", 5 << 20);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    std::map<QString, QString> found;
    note_controls(&dialog, noter(&found));
    found["title"] = dialog.windowTitle();
    dialog.row_clicked(0);
    found["title of a row"] = dialog.windowTitle();
    return found;
  };
  const auto [english, german] = in_both_languages(texts);

  ASSERT_GT(english.size(), 12u);  // the walk found the dialog's texts
  const QStringList same = still_english(english, german);
  EXPECT_TRUE(same.isEmpty()) << same.join('\n').toStdString();
}

// The file types the window's open dialogs offer: adding files, choosing the
// sound and the archiver.
TEST(GermanTexts, TheOpenDialogsOfferGermanFileTypes) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  app_dir = home.path() + "/";
  const auto filters = [&] {
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* dialogs = scripted.get();
    Dialogs::install(std::move(scripted));
    Settings settings;
    MainWindow w(settings);
    w.findChild<QAction*>("add_files_action")->trigger();
    w.findChild<QAbstractButton*>("sound_check")->click();
    auto* archiver = w.findChild<QAbstractButton*>("archiver_browse_button");
    archiver->setEnabled(true);
    archiver->click();
    QStringList asked = dialogs->open_filters;
    Dialogs::install(nullptr);
    return asked;
  };
  const auto [english, german] = in_both_languages(filters);

  ASSERT_EQ(english.size(), 3);
  ASSERT_EQ(german.size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(english[i].toStdString());
    EXPECT_NE(german[i], english[i]);
    // The patterns stay.
    EXPECT_EQ(german[i].mid(german[i].indexOf('(')), english[i].mid(english[i].indexOf('(')));
  }
}

}  // namespace
