/*
 * Connects the archiver search, the settings page and the compression dialog through callbacks, so
 * that the page and the dialog reach each other and the window only by way of hooks set here.
 */
#include "ui/archiver_hookup.h"

#include <QLineEdit>

#include "archive/archiver.h"
#include "engine/run_control.h"
#include "ui/compression_dialog.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/settings_page.h"

void hook_up_archiver(Settings& settings, MainWindow& window, CompressionDialog& dialog,
                      std::function<void(const QStringList&)> intake) {
  MainWindow* w = &window;
  // Both hook sets get a copy of this lambda, which holds plain pointers: the settings and the
  // window must outlive the hooks.
  const auto search = [w, settings = &settings] {
    if (!find_archiver(*settings)) w->clear_autozip_choice();
  };
  SettingsPage* page = window.settings_page();
  SettingsPage::Hooks& page_hooks = page->hooks();
  page_hooks.find_archiver = search;
  page_hooks.choose_archiver = [] {
    const QStringList files = Dialogs::get().open_files("", archiver_file_filter());
    // A cancelled file choice comes back as an empty string.
    return files.isEmpty() ? QString() : files.first();
  };

  CompressionDialog::Hooks hooks;
  hooks.find_archiver = search;
  hooks.show_archiver_path = [page](const QString& path) {
    page->archiver_path_edit->setText(path);
  };
  hooks.intake = std::move(intake);
  hooks.show_upload_page = [w] { w->show_upload_page(); };
  hooks.show_status = [w](const QString& text) { w->set_panel(Panel::Status, text); };
  hooks.not_queued = [w](const QString& file_name, bool not_queued) {
    // run() is asked at the time of the call, not when the hooks are set.
    w->run()->set_not_queued(file_name, not_queued);
  };
  dialog.set_hooks(std::move(hooks));
}
