/*
 * Passes the run's view calls to the hooks that are set and keeps panel texts for the progress
 * display to read back.
 */
#include "cli/terminal_view.h"

#include <QCoreApplication>

void TerminalView::set_panel(Panel panel, const QString& text) {
  panels_[static_cast<int>(panel)] = text;
}

QString TerminalView::panel(Panel panel) const { return panels_[static_cast<int>(panel)]; }

void TerminalView::show_upload_button(bool upload) {
  // False is ignored; only the button's return means the run stopped.
  if (upload && hooks_.stopped) hooks_.stopped();
}

void TerminalView::account_refused(const QString& state) {
  if (hooks_.account_refused) hooks_.account_refused(state);
}

void TerminalView::show_error(const QString& message) {
  if (hooks_.error) hooks_.error(message);
}

void TerminalView::upload_finished(const FinishedUpload& upload) {
  if (hooks_.uploaded) hooks_.uploaded(upload);
}

void TerminalView::upload_failed(const QString& path, const QString& why) {
  if (hooks_.failed) hooks_.failed(path, why);
}

// Due timers can fire in here and change state the caller relies on.
void TerminalView::process_messages() { QCoreApplication::processEvents(); }
