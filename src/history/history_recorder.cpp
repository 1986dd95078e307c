/*
 * Passes a finished upload's path, links, time and sent size as text to one append call, whose
 * error text goes back unchanged.
 */
#include "history/history_recorder.h"

#include "history/history_actions.h"
#include "settings/settings.h"
#include "text/number_format.h"

// A megabyte is 1048576 bytes here, so 1572864 bytes become 1.5 before formatting.
QString size_mb_text(qint64 bytes) { return format_fixed(static_cast<double>(bytes) / 1048576, 2); }

QString HistoryRecorder::record(const FinishedUpload& upload, HistoryAppend* added) const {
  return append_history_entry(history_path(), settings_.general.history, upload.path,
                              upload.download_link, upload.delete_link,
                              size_mb_text(upload.sent_bytes), added, lock_timeout_ms_,
                              upload.time);
}
