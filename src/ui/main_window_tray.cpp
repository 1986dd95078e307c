// The tray icon, the finish notification, and quitting or shutting down
// after the upload.
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "settings/globals.h"
#include "settings/language.h"
#include "ui/alert_window.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/main_window.h"

void MainWindow::show_finish_notification() {
  auto* alert = findChild<AlertWindow*>("finish_alert");
  if (!alert) {
    alert = new AlertWindow(this);
    connect(alert, &AlertWindow::clicked, this, [this] { guarded([&] { restore_from_tray(); }); });
  }
  alert->set_lines(msg_notify_line1, msg_notify_line2);
  alert->popup();
}

void MainWindow::minimize_to_tray() {
  if (!tray_) {
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setObjectName("tray_icon");
    tray_->setContextMenu(tray_menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick) guarded([&] { restore_from_tray(); });
    });
  }
  tray_tip_ = "Vondrix Uploader";
  tray_->setToolTip(tray_tip_);
  tray_->show();
  in_tray = true;
  hide();
}

void MainWindow::restore_from_tray() {
  if (tray_) tray_->hide();
  const bool was_in_tray = in_tray;
  in_tray = false;
  showNormal();
  raise();
  activateWindow();
  if (was_in_tray) window_shown();
}

void MainWindow::toggle_quit_after_upload() {
  quit_after_upload_action->setChecked(!quit_after_upload_action->isChecked());
  quit_after_upload = quit_after_upload_action->isChecked() ? 1 : 0;
}

void MainWindow::toggle_shutdown_after_upload() {
  if (!shutdown_after_upload_action->isChecked()) {
    const int answer = Dialogs::get().message(msg_shutdown_question, ".. ?",
                                              Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
    shutdown_after_upload_action->setChecked(answer == Dialogs::Yes);
    shutdown_after_upload = answer == Dialogs::Yes ? 1 : 0;
  } else {
    shutdown_after_upload_action->setChecked(false);
    shutdown_after_upload = 0;
  }
}
