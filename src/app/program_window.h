// The program's window and the parts joined to it, built and wired the one
// way the program does it. The screenshot driver and the end-to-end tests
// build the same, so they always see the window the program shows.
#pragma once

#include "app/intake.h"
#include "app/single_instance.h"
#include "settings/program_constants.h"
#include "settings/settings.h"
#include "ui/compression_dialog.h"
#include "ui/main_window.h"

struct ProgramWindow {
  // Every path reaches the queue through `intake`; a file too big to upload
  // as it is goes on to `compression`, which hands its archives back to the
  // intake. The settings are loaded here and applied to `window`, then to
  // `compression`.
  // `max_upload_bytes`: the largest file the service takes (tests use a
  // smaller one to keep their files small).
  explicit ProgramWindow(int reconnect_interval_ms = 30000,
                         qint64 max_upload_bytes = qint64(max_upload_mb) * 1048576);
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  // Loads settings.ini and applies it to every part, as at the program's
  // start. Boxes may open (the saved queue's restore) and events run meanwhile.
  void load_and_apply_settings();

  // Files that later copies hand over through `guard` go to the intake once
  // no box is open and no earlier such task runs. With the queue saved, a
  // copy is answered once its files are noted in the saved queue, before
  // their intake; otherwise after it. False when the guard cannot listen.
  bool take_hand_overs(SingleInstance& guard);

  // The settings in force: the one value every part below reads (the
  // settings page and the compression dialog change it). First, so it
  // outlives them.
  Settings settings;
  MainWindow window;
  Intake intake;
  CompressionDialog compression;
};
