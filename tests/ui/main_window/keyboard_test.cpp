// The window without a mouse: every shortcut does its action, every Alt key
// of a visible control reaches that control (and no two visible controls
// share one), and Tab visits every control of each page once, leaving the
// grids instead of walking their cells.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <map>
#include <set>

#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/grid_view.h"
#include "ui/main_window.h"
#include "ui/mnemonics.h"
#include "ui/settings_page.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_dir.clear();
    ASSERT_TRUE(home.isValid());
    app_dir = home.path() + "/";
    settings.general.auto_upload = false;
    apply_english_texts();
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    Dialogs::install(std::move(scripted));
    window = std::make_unique<MainWindow>(settings);
    window->set_intake([this](const QString& path) {
      taken << path;
      window->queue()->append_row(path, 1);
    });
    // No account check goes out; the test only sees that one was asked for.
    SettingsPage::Hooks hooks = window->settings_page()->hooks();
    hooks.start_account_check = [this](const QString& kind) { checks << kind; };
    window->settings_page()->set_hooks(hooks);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    window.reset();
    Dialogs::install(nullptr);
    apply_english_texts();
  }

  template <typename T>
  T* child(const char* name) const {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QWidget* focused() const { return QApplication::focusWidget(); }
  void key(QKeyCombination combination) {
    QWidget* target = focused() ? focused() : window.get();
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
  }
  void show_page(const char* page) {
    auto* pages = child<QTabWidget>("pages");
    pages->setCurrentWidget(child<QWidget>(page));
  }

  // A page of the window, or a page of the settings.
  struct Place {
    const char* page;
    const char* settings_page;
  };
  static constexpr Place kEveryPlace[] = {
      {"upload_tab", nullptr},           {"history_tab", nullptr},
      {"settings_tab", "login_page"},    {"settings_tab", "general_page"},
      {"settings_tab", "upload_page"},   {"settings_tab", "display_page"},
      {"settings_tab", "connection_page"}, {"settings_tab", "proxy_page"},
      {"about_tab", nullptr}};
  // Shows the place; returns its name for the messages.
  std::string show_place(const Place& place) {
    show_page(place.page);
    if (place.settings_page)
      child<QTabWidget>("settings_tabs")->setCurrentWidget(child<QWidget>(place.settings_page));
    return std::string(place.page) + "/" + (place.settings_page ? place.settings_page : "");
  }

  QTemporaryDir home;
  Settings settings;
  ScriptedDialogs* dialogs = nullptr;
  std::unique_ptr<MainWindow> window;
  QStringList taken;
  QStringList checks;
  QMenu* last_menu = nullptr;  // the popup menu seen last
};

// The popup menu that is open now, closed again once seen.
QMenu* take_open_menu() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu) menu->close();
  return menu;
}

TEST_F(KeyboardTest, EachShortcutDoesItsAction) {
  const QString folder = home.path() + "/pictures";
  ASSERT_TRUE(QDir().mkpath(folder));

  // Ctrl+O: the files dialog, started in the folder last used.
  settings.general.last_folder = folder;
  dialogs->open_names.push_back({folder + "/a.jpg", folder + "/b.jpg"});
  key(Qt::CTRL | Qt::Key_O);
  EXPECT_EQ(taken, QStringList({folder + "/a.jpg", folder + "/b.jpg"}));
  ASSERT_EQ(dialogs->start_folders.size(), 1u);
  EXPECT_EQ(dialogs->start_folders.back(), folder);

  // Ctrl+Shift+O: a folder, taken in as a dropped folder is; it becomes the
  // folder the next dialog starts in, kept in settings.ini.
  taken.clear();
  const QString other = home.path() + "/music";
  ASSERT_TRUE(QDir().mkpath(other));
  dialogs->folder_names.push_back(other);
  key(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
  EXPECT_EQ(taken, QStringList{other});
  ASSERT_EQ(dialogs->start_folders.size(), 2u);
  EXPECT_EQ(dialogs->start_folders.back(), folder);
  QFile ini(app_dir + "settings.ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_TRUE(ini.readAll().contains(("lastfolder=" + other).toUtf8()));
  key(Qt::CTRL | Qt::Key_O);  // cancelled
  EXPECT_EQ(dialogs->start_folders.back(), other);

  // Ctrl+V: a file manager's copied files, or lines of paths; other text is
  // no list of paths and adds nothing.
  struct Paste {
    const char* what;
    std::function<QMimeData*()> data;
    QStringList expected;
  } pastes[] = {
      {"uri-list",
       [&] {
         auto* m = new QMimeData;
         m->setUrls({QUrl::fromLocalFile(folder + "/c d.png"), QUrl("https://example.org/x"),
                     QUrl::fromLocalFile(other + "/e.ogg")});
         return m;
       },
       {folder + "/c d.png", other + "/e.ogg"}},
      {"lines of paths and file URLs",
       [&] {
         auto* m = new QMimeData;
         m->setText(" " + folder + "/f.txt\r\n\nfile://" + other + "/g%20h.txt\n");
         return m;
       },
       {folder + "/f.txt", other + "/g h.txt"}},
      {"a sentence",
       [&] {
         auto* m = new QMimeData;
         m->setText(folder + "/f.txt\nnot a path\n");
         return m;
       },
       {}},
  };
  for (const Paste& p : pastes) {
    taken.clear();
    QApplication::clipboard()->setMimeData(p.data());
    child<GridView>("queue_grid")->setFocus();
    key(Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(taken, p.expected) << p.what;
  }

  // Delete: the selected rows leave the queue.
  auto* grid = child<GridView>("queue_grid");
  const int rows = window->queue()->row_count();
  ASSERT_GE(rows, 3);
  grid->setFocus();
  grid->selectRow(1);
  key(Qt::Key_Delete);
  EXPECT_TRUE(wait_for([&] { return window->queue()->row_count() == rows - 1; }, 5000));

  // The Menu key and Shift+F10 open the focused grid's menu.
  for (const QKeyCombination k : {QKeyCombination(Qt::Key_Menu), Qt::SHIFT | Qt::Key_F10}) {
    grid->setFocus();
    key(k);
    QMenu* menu = nullptr;
    EXPECT_TRUE(wait_for([&] { return (menu = take_open_menu()) != nullptr; }, 5000));
    EXPECT_EQ(menu ? menu->objectName() : QString(), "queue_menu");
  }

  // F1: the About page.
  key(Qt::Key_F1);
  EXPECT_EQ(child<QTabWidget>("pages")->currentWidget(), child<QWidget>("about_tab"));

  // The menus show the keys.
  EXPECT_EQ(child<QAction>("upload_action")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
  EXPECT_EQ(child<QAction>("exit_action")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(child<QAction>("add_folder_action")->shortcut(),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));

  // Ctrl+Q: the window closes.
  key(Qt::CTRL | Qt::Key_Q);
  EXPECT_TRUE(wait_for([&] { return !window->isVisible(); }, 5000));
}

// Every control with an Alt key, as the pages show them: the keys of the
// controls on screen together differ, and each key reaches its control.
TEST_F(KeyboardTest, EachAltKeyReachesItsControl) {
  window->queue()->append_row(home.path() + "/a", 1);
  for (auto apply : {&apply_english_texts, &apply_german_texts}) {
    apply();
    for (const Place& place : kEveryPlace) {
      const std::string where = show_place(place);

      // What shows now, with its key.
      struct Keyed {
        QString what;
        QChar letter;
        std::function<bool()> reached;  // after the key: did it arrive?
        std::function<void()> before;
      };
      std::vector<Keyed> keyed;
      for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        for (int i = 0; i < tabs->count(); ++i)
          if (tabs->widget(i) != tabs->currentWidget())
            keyed.push_back({tabs->objectName() + " tab " + shown_caption(tabs->tabText(i)),
                             mnemonic_letter(tabs->tabText(i)),
                             [tabs, i] { return tabs->currentIndex() == i; }, {}});
      }
      for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || !b->isEnabled() || mnemonic_letter(b->text()).isNull()) continue;
        auto spy = std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked);
        // The radio buttons of a group by the group's name.
        const QString what = qobject_cast<QRadioButton*>(b)
                                 ? b->parentWidget()->objectName() + "/" + b->text()
                                 : b->objectName();
        // A button with a menu opens it instead.
        auto* push = qobject_cast<QPushButton*>(b);
        QObject* menu = push && push->menu() ? static_cast<QObject*>(push->menu()) : b;
        auto shown = std::make_shared<QSignalSpy>(
            menu, push && push->menu() ? SIGNAL(aboutToShow()) : SIGNAL(pressed()));
        keyed.push_back({what, mnemonic_letter(b->text()),
                         [spy, shown = shown] { return !spy->isEmpty() || !shown->isEmpty(); }, {}});
      }
      for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisible() || !l->buddy() || mnemonic_letter(l->text()).isNull()) continue;
        QWidget* buddy = l->buddy();
        keyed.push_back({l->objectName(), mnemonic_letter(l->text()),
                         [buddy] {
                           return buddy->window()->focusWidget() == buddy || !buddy->isEnabled();
                         },
                         {}});
      }
      // The keys of controls on screen together differ.
      std::map<QChar, QString> owner;
      for (const Keyed& k : keyed) {
        const auto [it, fresh] = owner.emplace(k.letter, k.what);
        EXPECT_TRUE(fresh) << where << ": Alt+" << QString(k.letter).toStdString() << " of "
                           << k.what.toStdString() << " and " << it->second.toStdString();
      }
      // The buttons of this page and its controls all carry a key.
      int page_controls = 0;
      for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible() && (qobject_cast<QPushButton*>(b) || qobject_cast<QCheckBox*>(b) ||
                               qobject_cast<QRadioButton*>(b)) &&
            b->text().size() > 1 && b->text() != "..." && b->text() != "?") {
          ++page_controls;
          EXPECT_FALSE(mnemonic_letter(b->text()).isNull())
              << where << ": no Alt key on " << b->objectName().toStdString();
        }
      (void)page_controls;

      for (const Keyed& k : keyed) {
        // Switching the language from its own radio button would change
        // the keys under the test's feet; the radio buttons of the
        // language group are seen to carry keys and left alone.
        if (k.what.startsWith("language_choice")) continue;
        // Every key from the same page again, so a tab key that left the
        // page comes back.
        show_page(place.page);
        if (place.settings_page)
          child<QTabWidget>("settings_tabs")
              ->setCurrentWidget(child<QWidget>(place.settings_page));
        // A change of layer (Always Stay on Top) shows the window again
        // without making it active; the keys go to the active window.
        window->windowHandle()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << where;
        last_menu = nullptr;
        // A menu runs modally: seen and closed from the event loop.
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [this] {
          if (QMenu* m = take_open_menu()) last_menu = m;
        });
        watch.start();
        QTest::keyClick(window.get(), k.letter.toLatin1(), Qt::AltModifier);
        EXPECT_TRUE(wait_for(k.reached, 3000))
            << where << ": Alt+" << QString(k.letter).toStdString() << " did not reach "
            << k.what.toStdString();
        watch.stop();
        pump_for(20);
        take_open_menu();
      }
    }
  }
}

// Tab from the page's tab bar visits each control of the page once and
// comes back; Shift+Tab goes the same way backwards. The grids are one stop.
TEST_F(KeyboardTest, TabVisitsEveryControlOfEachPageOnce) {
  for (int r = 0; r < 4; ++r) window->queue()->append_row(home.path() + QString("/f%1").arg(r), 1);
  // The settings that make every field enabled.
  window->settings_page()->proxy_check->click();
  window->settings_page()->proxy_auth_check->click();
  for (const Place& place : kEveryPlace) {
    const std::string where = show_place(place);
    auto* pages = child<QTabWidget>("pages");
    QWidget* page = pages->currentWidget();

    // What a keyboard user can reach on this page.
    std::set<QWidget*> reachable;
    for (QWidget* w : page->findChildren<QWidget*>())
      if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
          !w->focusProxy())
        reachable.insert(w);
    reachable.insert(pages->tabBar());

    pages->tabBar()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), pages->tabBar()) << where;
    std::map<QWidget*, int> visits;
    std::vector<QWidget*> forward;
    for (int step = 0; step < 60; ++step) {
      QTest::keyClick(focused(), Qt::Key_Tab);
      QWidget* now = focused();
      ASSERT_NE(now, nullptr) << where;
      if (now == pages->tabBar()) break;
      ++visits[now];
      forward.push_back(now);
    }
    ASSERT_EQ(focused(), pages->tabBar()) << where << ": Tab never came back to the tab bar";
    for (const auto& [w, n] : visits)
      EXPECT_EQ(n, 1) << where << ": " << w->objectName().toStdString() << " visited " << n
                      << " times";
    for (QWidget* w : reachable) {
      if (w == pages->tabBar()) continue;
      // A group of radio buttons is one stop (the arrow keys choose in it).
      if (qobject_cast<QRadioButton*>(w)) {
        bool group_visited = false;
        for (auto* r : w->parentWidget()->findChildren<QRadioButton*>())
          group_visited = group_visited || visits.count(r);
        EXPECT_TRUE(group_visited) << where << ": Tab never reached the group "
                                   << w->parentWidget()->objectName().toStdString();
        continue;
      }
      EXPECT_TRUE(visits.count(w))
          << where << ": Tab never reached " << w->metaObject()->className() << " "
          << w->objectName().toStdString();
    }
    // Backwards, the same stops in the other order.
    std::vector<QWidget*> backward;
    for (size_t step = 0; step < forward.size(); ++step) {
      QTest::keyClick(focused(), Qt::Key_Backtab);
      backward.push_back(focused());
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward) << where;
  }
}

}  // namespace
