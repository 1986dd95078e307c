// In German, no text of the window stays English: every caption, column,
// menu entry, list entry and status text that reads the same in both
// languages is a name or a word German uses as it is.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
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
#include <map>

#include "files/app_dir.h"
#include "settings/settings.h"
#include "text/language.h"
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

// Every text the window shows on any of its pages (and in its menus).
std::map<QString, QString> window_texts(MainWindow& w) {
  std::map<QString, QString> texts;
  const auto note = [&](const QString& where, const QString& text) {
    if (!text.trimmed().isEmpty()) texts[where] = shown_caption(text).trimmed();
  };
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
      for (QWidget* c : w.findChildren<QWidget*>()) {
        if (!c->isVisible() || c->window() != &w) continue;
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
      "32768 Bytes (Normal)", "DownloadLink:", "..."};
  if (same.contains(text)) return true;
  // Symbols and numbers, the version, an address.
  static const QRegularExpression no_words("^[^\\p{L}]*$");
  static const QRegularExpression version("^Version [0-9.]+$");
  static const QRegularExpression address("^(https?://|mailto:)?[\\w.-]+(:[0-9]+)?/?$");
  return no_words.match(text).hasMatch() || version.match(text).hasMatch() ||
         (text.contains('.') && address.match(text).hasMatch()) ||
         text.startsWith("127.0.0.1");
}

TEST(GermanTexts, NoTextOfTheWindowStaysEnglish) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  app_dir = home.path() + "/";
  Settings settings;
  MainWindow w(settings);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  apply_english_texts();
  const std::map<QString, QString> english = window_texts(w);
  apply_german_texts();
  const std::map<QString, QString> german = window_texts(w);
  apply_english_texts();

  ASSERT_GT(english.size(), 80u);  // the walk found the window's texts
  QStringList still_english;
  for (const auto& [where, text] : german) {
    const auto was = english.find(where);
    if (was != english.end() && was->second == text && !german_as_it_is(text))
      still_english << where + ": \"" + text + "\"";
  }
  EXPECT_TRUE(still_english.isEmpty()) << still_english.join('\n').toStdString();
}

}  // namespace
