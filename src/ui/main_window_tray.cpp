// The tray icon, the finish notification, and quitting or shutting down
// after the upload.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "engine/run_control.h"
#include "platform/desktop_notifications.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/alert_window.h"
#include "ui/app_icon.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/main_window.h"
#include "ui/settings_page.h"

// Takes ownership of a new, non-null object. It must not be the one already held, since that one
// is deleted first, which also drops its connections.
void MainWindow::set_desktop_notifications(DesktopNotifications* notifications) {
  delete notifications_;
  notifications_ = notifications;
  notifications->setParent(this);
  connect(notifications, &DesktopNotifications::probed, this, [this](bool available) {
    settings_page_->set_desktop_notifications_available(available);
  });
  // A desktop whose service went away still gets the notification.
  connect(notifications, &DesktopNotifications::refused, this,
          [this] { guarded([&] { show_own_notification(); }); });
  // A click on the desktop's notification and a click on the window's own alert lead to the same
  // restore.
  connect(notifications, &DesktopNotifications::clicked, this,
          [this] { guarded([&] { restore_from_tray(); }); });
  // The probe comes last, so that an answer given during the call still finds its handler
  // connected.
  notifications->probe();
}

void MainWindow::show_finish_notification() {
  if (settings_.upload.desktop_notify && notifications_ && notifications_->available()) {
    // RGBA8888 fixes the layout at four bytes a pixel in the order red, green, blue, alpha, so a
    // row of 64 pixels takes 256 bytes.
    const QImage icon = app_icon_image(64).convertToFormat(QImage::Format_RGBA8888);
    DesktopNotifications::Image image;
    image.width = icon.width();
    image.height = icon.height();
    image.bytes_per_line = static_cast<int>(icon.bytesPerLine());
    // This QByteArray constructor copies the pixels, so the data stays valid after `icon` is gone.
    image.rgba = QByteArray(reinterpret_cast<const char*>(icon.constBits()),
                            static_cast<qsizetype>(icon.sizeInBytes()));
    notifications_->show("Vondrix Uploader", "vondrix-uploader", msg(Msg::NotifyTitle),
                         msg(Msg::NotifyLine1) + u' ' + msg(Msg::NotifyLine2), image);
    // The window's own alert is left out here; it follows only if the service answers with
    // `refused`.
    return;
  }
  show_own_notification();
}

void MainWindow::show_own_notification() {
  // An alert found by name is used again. The click is connected only on creation, so one click
  // does not restore the window several times.
  auto* alert = findChild<AlertWindow*>("finish_alert");
  if (!alert) {
    alert = new AlertWindow(this);
    connect(alert, &AlertWindow::clicked, this, [this] { guarded([&] { restore_from_tray(); }); });
  }
  alert->set_lines(msg(Msg::NotifyLine1), msg(Msg::NotifyLine2));
  alert->popup();
}

void MainWindow::minimize_to_tray() {
  // The icon is made on first use and afterwards only hidden and shown, so its menu and its
  // connection are set up once.
  if (!tray_) {
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setObjectName("tray_icon");
    tray_->setContextMenu(tray_menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick) guarded([&] { restore_from_tray(); });
    });
  }
  // Each minimize starts with the plain name; a tip from an earlier set_tray_tip is dropped until
  // the next one comes.
  tray_tip_ = "Vondrix Uploader";
  tray_->setToolTip(tray_tip_);
  tray_->show();
  // Set before hide(), so code that runs during the hide already sees the window as being in the
  // tray.
  in_tray_ = true;
  hide();
}

void MainWindow::restore_from_tray() {
  if (tray_) tray_->hide();
  // Read before it is cleared: a notification click can also come while the window is not in the
  // tray, and then window_shown() must not run.
  const bool was_in_tray = in_tray_;
  in_tray_ = false;
  showNormal();
  raise();
  activateWindow();
  if (was_in_tray) window_shown();
}

void MainWindow::toggle_quit_after_upload() {
  quit_after_upload_action->setChecked(!quit_after_upload_action->isChecked());
  run_->set_quit_after_upload(quit_after_upload_action->isChecked());
}

void MainWindow::toggle_shutdown_after_upload() {
  if (!shutdown_after_upload_action->isChecked()) {
    // Only switching on asks. The answer sets both the check mark and the run's flag, so a No
    // leaves both off.
    const int answer = Dialogs::get().message(msg(Msg::ShutdownQuestion), ".. ?",
                                              Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    shutdown_after_upload_action->setChecked(answer == Dialogs::Yes);
    run_->set_shutdown_after_upload(answer == Dialogs::Yes);
  } else {
    shutdown_after_upload_action->setChecked(false);
    run_->set_shutdown_after_upload(false);
  }
}

// The run's download links, one a line, where the user wants them.
void MainWindow::run_links(const QStringList& download_links) {
  // The run is over: a screen reader says how it ended, as the panel shows it.
  announce(panel(Panel::Status));
  if (!settings_.upload.copy_links || download_links.isEmpty()) return;
  // Every link ends with CR LF, the last one too: links a and b give a, CR LF, b, CR LF.
  QGuiApplication::clipboard()->setText(download_links.join(QStringLiteral("\r\n")) +
                                        QStringLiteral("\r\n"));
  // Added after the announcement above has read the panel, so the spoken text does not include it.
  set_panel(Panel::Status, panel(Panel::Status) + u' ' + msg(Msg::LinksCopied));
}
