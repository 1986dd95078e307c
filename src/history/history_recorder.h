// Records finished uploads in history.dat, the same way for the window and
// the command-line uploader (each holds one).
#pragma once

#include <QString>

#include "history/finished_upload.h"
#include "history/history_file.h"

struct Settings;

class HistoryRecorder {
 public:
  // `settings`: the settings in force (the history switch is read at each
  // record), owned by the caller and outliving the recorder.
  // `lock_timeout_ms`: how long another copy's lock on the file is waited
  // for (below 0: as long as it takes).
  explicit HistoryRecorder(const Settings& settings, int lock_timeout_ms = 10000)
      : settings_(settings), lock_timeout_ms_(lock_timeout_ms) {}

  // Adds the upload's entry to history.dat (app_dir) when the history is
  // on. Returns an error text when the file could not be read or written
  // (nothing is written then), else empty. `added` as for append_history_line.
  QString record(const FinishedUpload& upload, HistoryAppend* added = nullptr) const;

 private:
  const Settings& settings_;
  int lock_timeout_ms_;
};
