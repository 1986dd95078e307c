// What the upload run shows through the window (the RunView side): status
// panels, the Upload/Abort button, the tray tip, errors and history entries.
#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include "engine/upload_queue.h"
#include "platform/shell.h"
#include "platform/wait.h"
#include "text/language.h"
#include "ui/announcer.h"
#include "ui/error_display.h"
#include "ui/grid_view.h"
#include "ui/history_page.h"
#include "ui/main_window.h"

void MainWindow::set_panel(Panel panel, const QString& text) {
  panels_[static_cast<int>(panel)]->setText(text);
}

QString MainWindow::panel(Panel panel) const { return panels_[static_cast<int>(panel)]->text(); }

void MainWindow::show_upload_button(bool upload) {
  upload_button_->setVisible(upload);
  abort_button_->setVisible(!upload);
}

void MainWindow::set_tray_tip(const QString& tip) {
  tray_tip_ = tip.left(63);
  if (tray_) tray_->setToolTip(tray_tip_);
}

void MainWindow::play_sound(const QString& wav_path) { Shell::get().play_sound(wav_path); }

void MainWindow::start_quit_after_upload() { quit_after_upload_timer->start(); }

void MainWindow::show_error(const QString& message) {
  debug_box_->setPlainText(message);
  log_message(message);
  announce(msg(Msg::ErrorAnnounce).isEmpty() ? message : msg(Msg::ErrorAnnounce).arg(message));
}

void MainWindow::announce(const QString& text) {
  if (!QAccessible::isActive() || text.isEmpty()) return;
  // The status panel keeps the last text said as its description, for a
  // reader that asks again; the alert says it now.
  QLabel* status = panels_[static_cast<int>(Panel::Status)];
  status->setAccessibleDescription(text);
  announcer_->say(text);
}

QString MainWindow::debug_text() const { return debug_box_->toPlainText(); }

void MainWindow::upload_finished(const FinishedUpload& upload) {
  if (history_->record(upload)) return;
  // The links are nowhere else now: the box holds them until they are saved.
  ++links_outside_history_;
  history_->keep_run_links_in_box();
}

void MainWindow::process_messages() { ::process_messages(); }
