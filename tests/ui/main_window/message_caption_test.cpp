/*
 * Opens message boxes under several captions and checks that the widget and its native window both
 * carry exactly the caption given.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include "ui/dialogs.h"
#include "ui/vx_application.h"

namespace {

struct Seen {
  QString widget_title, window_title;
};

// Shows a real message box and reads its titles while it is open.
Seen show_box(const QString& text, const QString& caption) {
  Seen seen;
  QTimer poll;
  poll.setInterval(10);
  // The message call below returns only once the box is closed, so this handler runs inside the
  // box's own event loop, reads the titles and closes it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    // Before the box is up, a tick does nothing and the next one, 10 ms later, looks again.
    if (!box) return;
    seen.widget_title = box->windowTitle();
    if (box->windowHandle()) seen.window_title = box->windowHandle()->title();
    // Ends the box's loop so that the message call returns; the titles must be read before this.
    box->done(QMessageBox::Ok);
  });
  poll.start();
  Dialogs::install(nullptr);
  Dialogs::set_parent(nullptr);
  Dialogs::get().message(text, caption, Dialogs::Icon::Information);
  return seen;
}

}  // namespace

TEST(MessageCaption, IsExactlyTheCaptionWithoutTheProgramName) {
  VxApplication::set_identity();
  // With a display name set, Qt adds " — <name>" to every title on the screen.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
  const QString captions[] = {QStringLiteral("Upload abgeschlossen"),
                              QStringLiteral("Vondrix Uploader"), QStringLiteral("Error")};
  for (const QString& caption : captions) {
    const Seen seen = show_box(QStringLiteral("text"), caption);
    EXPECT_EQ(seen.widget_title, caption);
    EXPECT_EQ(seen.window_title, caption);
  }
}
