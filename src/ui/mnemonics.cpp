#include "ui/mnemonics.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Where a control lies: the pages of tab widgets it is on, outermost first.
// A tab of a tab bar lies beside the pages of its own tab widget.
using Place = QList<std::pair<const QTabWidget*, int>>;

Place place_of(const QWidget* w) {
  Place place;
  for (const QWidget* parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
    auto* tabs = qobject_cast<const QTabWidget*>(parent);
    if (!tabs) continue;
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->widget(i) == w || tabs->widget(i)->isAncestorOf(w)) {
        place.prepend({tabs, i});
        break;
      }
  }
  return place;
}

// Two controls can be seen together unless some tab widget holds them on
// different pages.
bool seen_together(const Place& a, const Place& b) {
  for (const auto& [tabs, page] : a)
    for (const auto& [other_tabs, other_page] : b)
      if (tabs == other_tabs && page != other_page) return false;
  return true;
}

struct Target {
  Place place;
  QString caption;  // without marks
  std::function<void(const QString&)> set;
  QChar letter;
};

bool is_key(QChar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Positions of `text` that may carry the mark, best first: the first letter
// of each word, then the other letters and digits in order.
QList<int> candidates(const QString& text) {
  QList<int> starts, rest;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {  // "&&": a literal ampersand, never a key
      ++i;
      continue;
    }
    // Letters every keyboard types with Alt: A to Z and digits.
    if (!is_key(text[i])) continue;
    const bool word_start = i == 0 || !text[i - 1].isLetterOrNumber();
    (word_start ? starts : rest) << i;
  }
  return starts + rest;
}

}  // namespace

QString without_mnemonic(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += QStringLiteral("&&");
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

QString shown_caption(const QString& caption) {
  return without_mnemonic(caption).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QChar mnemonic_letter(const QString& caption) {
  for (int i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption[i + 1].toLower();
  }
  return {};
}

void assign_mnemonics(QWidget* window) {
  QList<Target> targets;
  // Tabs, outer tab widgets before inner ones, then the controls in the
  // order of the tree (among captions with as many letters to choose from).
  QList<QTabWidget*> tab_widgets = window->findChildren<QTabWidget*>();
  if (auto* own = qobject_cast<QTabWidget*>(window)) tab_widgets.prepend(own);
  std::stable_sort(tab_widgets.begin(), tab_widgets.end(), [](QTabWidget* a, QTabWidget* b) {
    return place_of(a).size() < place_of(b).size();
  });
  for (QTabWidget* tabs : tab_widgets) {
    if (tabs->window() != window) continue;  // a dialog of its own
    const Place place = place_of(tabs);
    for (int i = 0; i < tabs->count(); ++i)
      targets.push_back({place, without_mnemonic(tabs->tabText(i)),
                         [tabs, i](const QString& t) { tabs->setTabText(i, t); }, {}});
  }
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    // Buttons of a tab bar (scroll arrows, close) and tool buttons with a
    // symbol for a caption ("?", "...") take no letter.
    if (qobject_cast<QTabBar*>(b->parentWidget()) || b->window() != window) continue;
    const QString caption = without_mnemonic(b->text());
    if (candidates(caption).isEmpty()) continue;
    if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QCheckBox*>(b) &&
        !qobject_cast<QRadioButton*>(b))
      continue;
    targets.push_back({place_of(b), caption, [b](const QString& t) { b->setText(t); }, {}});
  }
  for (QLabel* l : window->findChildren<QLabel*>()) {
    if (!l->buddy() || l->textFormat() == Qt::RichText || l->window() != window) continue;
    targets.push_back(
        {place_of(l), without_mnemonic(l->text()), [l](const QString& t) { l->setText(t); }, {}});
  }

  // The controls with the fewest letters to choose from choose first, so a
  // short caption ("Reset") is not left without one by longer ones.
  const auto choices = [](const Target& t) {
    QList<QChar> letters;
    for (int at : candidates(t.caption))
      if (!letters.contains(t.caption[at].toLower())) letters << t.caption[at].toLower();
    return letters.size();
  };
  std::stable_sort(targets.begin(), targets.end(),
                   [&](const Target& a, const Target& b) { return choices(a) < choices(b); });
  for (qsizetype t = 0; t < targets.size(); ++t) {
    Target& target = targets[t];
    QList<QChar> taken;
    for (qsizetype o = 0; o < t; ++o)
      if (!targets[o].letter.isNull() && seen_together(targets[o].place, target.place))
        taken << targets[o].letter;
    QString caption = target.caption;
    for (int at : candidates(caption)) {
      const QChar letter = caption[at].toLower();
      if (taken.contains(letter)) continue;
      target.letter = letter;
      caption.insert(at, '&');
      break;
    }
    target.set(caption);
  }
}
