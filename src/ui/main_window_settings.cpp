// Settings into the window: the apply after settings.ini is loaded (notes on
// unusable values, the saved queue and what a close keeps of its restore, the
// account check), the server query it ends with, and what the update offer
// needs from the window.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include "engine/run_control.h"
#include "files/app_dir.h"
#include "platform/wait.h"
#include "checks/account_checks.h"
#include "checks/service_query.h"
#include "checks/update.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/main_window.h"
#include "ui/settings_page.h"

void MainWindow::apply_settings() {
  // Values that cannot be used are taken as their defaults and named once in
  // the debug memo; nothing here stops the steps after it.
  std::vector<SettingsPage::UnusableValue> unusable;
  guarded([&] { unusable = settings_page_->apply_values(); });
  // The notes are made after the value phase, in the language it applied.
  QStringList notes;
  // Said at the start rather than at each failed write: nothing the program
  // keeps will last.
  if (!app_dir.isEmpty() && !folder_writable(app_dir))
    notes << QString(msg(Msg::AppDirReadOnly)).arg(QDir::toNativeSeparators(app_dir));
  if (const QString note = settings_file_note(); !note.isEmpty()) notes << note;
  if (first_apply_) {
    if (const QString note = run_->saved_queue_note(); !note.isEmpty()) notes << note;
  }
  for (const SettingsPage::UnusableValue& u : unusable) {
    if (u.section.isEmpty())
      notes << u.value;
    else
      notes << QString(msg(Msg::SettingUnusable)).arg(u.value, u.key, u.section);
  }
  const bool password_lost =
      settings_.account.password.isEmpty() && !settings_.account.password_unopened.isEmpty();
  if (password_lost) notes << msg(Msg::PasswordUnopened);
  if (settings_.proxy.password.isEmpty() && !settings_.proxy.password_unopened.isEmpty())
    notes << msg(Msg::ProxyPasswordUnopened);
  if (!notes.isEmpty()) show_error(notes.join('\n'));

  // The saved queue comes back whatever else the file held.
  guarded([&] {
    if (settings_.general.save_queue && first_apply_) {
      settings_page_->set_save_queue_checked(true);
      // Lines not yet taken stay in ~queue.tmp whatever is written
      // meanwhile; a close that comes during the restore (a termination
      // signal while a question of the restore is open) ends it. One batch: its
      // refusals come in one box once every line is back.
      const Dialogs::Busy batch;
      run_->restore_saved_queue([this](const QStringList& lines) { return take_saved_lines(lines); },
                                [this] { return closed_; });
    } else if (first_apply_) {
      run_->forget_saved_queue();
    }
  });
  guarded([&] {
    const int kind = settings_page_->selected_account_kind();
    // A password that did not open is not sent: the user enters it again.
    if (kind != -1 && password_lost) {
      set_panel(Panel::Account, msg(Msg::PanelEnterPassword));
      return;
    }
    if (kind == 0) account_checks_->start(AccountKind::Premium);
    if (kind == 1) account_checks_->start(AccountKind::Trovian);
  });
  first_apply_ = false;
  guarded([&] { query_server_information(); });
}

qsizetype MainWindow::take_saved_lines(const QStringList& lines) {
  // The window's turn between batches; the intake takes its own turns
  // within one.
  ::process_messages();
  qsizetype taken = 0;
  const auto take_lines = [&] {
    for (const QString& line : lines) {
      if (closed_) return;
      // A line that fails is reported and the others still come back.
      guarded([&] { intake(line); });
      // A line whose intake was cut short by the close stays.
      if (closed_) return;
      ++taken;
    }
  };
  if (intake_batch_)
    intake_batch_(take_lines);
  else
    take_lines();
  return taken;
}

bool MainWindow::take_handed_paths(const QStringList& paths, const std::function<void()>& noted) {
  // Before the start-up's restore the lines could still be forgotten (the
  // settings say the queue is not kept).
  if (first_apply_ || closed_ || !run_->note_saved_lines(paths)) return false;
  noted();
  const Dialogs::Busy batch;
  run_->restore_saved_queue([this](const QStringList& lines) { return take_saved_lines(lines); },
                            [this] { return closed_; }, false);
  return true;
}

void MainWindow::query_server_information() {
  const auto when_free = [](std::function<void()> apply) { Dialogs::when_free(std::move(apply)); };
  const auto tls_problem = [this](const QString& panel, const QString& note) {
    set_panel(Panel::Status, panel);
    show_error(note);
  };
  start_server_query(settings_, this, [this](const ServerInfo& info) {
    if (!info.server.isEmpty()) run_->set_upload_server(info.server);
    if (info.version) latest_version_ = *info.version;
    if (!info.server.isEmpty()) {
      server_query_retry_->stop();
      if (run_->auto_start_pending()) guarded([&] { run_->start_upload_run(); });
    } else {
      // The intake leaves the automatic start to a reply with a server
      // number; without one the query is tried again, and the panel says so
      // while files wait.
      server_query_retry_->start();
      if (run_->auto_start_pending() && !run_->uploading())
        set_panel(Panel::Status, msg(Msg::Reconnecting));
    }
    // The update question waits until no box is open; the run above does not.
    Dialogs::when_free([window = QPointer<MainWindow>(this), settings = &settings_] {
      // The settings outlive the window, which is checked first.
      if (window)
        offer_update(window, *settings, window->update_hooks());  // checks check_update itself
    });
  }, when_free, tls_problem);
}

UpdateHooks MainWindow::update_hooks() {
  UpdateHooks h;
  h.ask = [](const QString& text, const QString& caption) {
    return Dialogs::get().message(text, caption, Dialogs::Icon::Question,
                                  Dialogs::Buttons::YesNo) == Dialogs::Yes;
  };
  h.save_queue = [this] { guarded([&] { run_->save_queue(); }); };
  h.quit = [this] {
    // The update has saved the queue; no question about active uploads.
    ask_on_close_ = false;
    QCoreApplication::quit();
    forced_close_timer->start();
  };
  h.report = [this](const QString& m) { show_error(m); };
  h.tell = [](const QString& text, const QString& caption) {
    Dialogs::get().message(text, caption, Dialogs::Icon::Information);
  };
  h.dispatch = [](std::function<void()> apply) { Dialogs::when_free(std::move(apply)); };
  h.latest_version = latest_version_;
  h.installed = program_installed();
  return h;
}

void MainWindow::clear_autozip_choice() {
  // Held in memory only: the box is cleared without announcing a change.
  QSignalBlocker block(settings_page_->autozip_check);
  settings_page_->autozip_check->setChecked(false);
  settings_page_->autozip_size_edit->setEnabled(false);
}
