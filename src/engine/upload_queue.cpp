/*
 * Holds the queue's rows and tells observers of each change through signals. Edits to one row's
 * fields ignore an index outside the list and stay silent when nothing changes; otherwise they
 * send row_changed, followed by finished_changed when the row became finished or stopped being so.
 * Changes to the list itself are wrapped in a pair of signals, one before and one after.
 * path_count_ has to follow rows_ through each insertion and removal, since contains_path and
 * find_path rely on it.
 */
#include "engine/upload_queue.h"

#include <QFileInfo>
#include <utility>
#include <vector>

UploadQueue::UploadQueue(QObject* parent) : QObject(parent) {}

int UploadQueue::progress(int row) const { return valid_row(row) ? rows_[row].progress : 0; }

void UploadQueue::set_progress(int row, int percent) {
  if (!valid_row(row)) return;
  // Clamped before the comparison, so 150 on a row at 100 changes nothing. That early return also
  // keeps a refused row refused when 100 is set again.
  percent = qBound(0, percent, 100);
  QueueRow& r = rows_[row];
  if (r.progress == percent) return;
  const bool was_finished = r.finished();
  RowFields changed = RowField::Progress;
  r.progress = percent;
  if (percent == 100 && !was_finished) {
    r.state = RowState::Finished;
    changed |= RowField::State;
  } else if (percent < 100 && was_finished) {
    r.state = RowState::Waiting;
    changed |= RowField::State;
  }
  emit row_changed(row, changed);
  if (was_finished != r.finished()) emit finished_changed(row);
}

void UploadQueue::set_eta(int row, const QString& text) {
  if (!valid_row(row) || rows_[row].eta == text) return;
  rows_[row].eta = text;
  emit row_changed(row, RowField::Eta);
}

void UploadQueue::set_in_work(int row, bool in_work) {
  if (!valid_row(row) || rows_[row].finished()) return;
  const RowState state = in_work ? RowState::InWork : RowState::Waiting;
  if (rows_[row].state == state) return;
  rows_[row].state = state;
  emit row_changed(row, RowField::State);
}

void UploadQueue::set_refused(int row) {
  if (!valid_row(row) || rows_[row].refused()) return;
  QueueRow& r = rows_[row];
  // An uploaded row can still turn refused; it was finished before and after, so only row_changed
  // is sent for it.
  const bool was_finished = r.finished();
  RowFields changed = RowField::State;
  r.state = RowState::Refused;
  if (r.progress != 100) {
    r.progress = 100;
    changed |= RowField::Progress;
  }
  emit row_changed(row, changed);
  if (!was_finished) emit finished_changed(row);
}

void UploadQueue::set_links(int row, const QString& download_link, const QString& delete_link) {
  if (!valid_row(row)) return;
  QueueRow& r = rows_[row];
  if (r.download_link == download_link && r.delete_link == delete_link) return;
  r.download_link = download_link;
  r.delete_link = delete_link;
  emit row_changed(row, RowField::Links);
}

int UploadQueue::append_row(const QString& path, qint64 size) {
  append_rows({QueueRow{path, QFileInfo(path).fileName(), size, 0, {}}});
  return row_count() - 1;
}

void UploadQueue::append_rows(const QVector<QueueRow>& rows) {
  if (rows.isEmpty()) return;
  const int first = row_count();
  const int last = first + int(rows.size()) - 1;
  emit rows_about_to_be_inserted(first, last);
  // The list grows its room by itself, geometrically and in place (the rows
  // are relocatable); reserve() would copy every row queued so far.
  rows_.append(rows);
  // Counted before rows_inserted goes out, so an observer that asks for a path then finds the new
  // rows.
  for (const QueueRow& r : rows) path_count_.add(r.path);
  emit rows_inserted(first, last);
}

void UploadQueue::remove_row(int row) {
  if (!valid_row(row)) return;
  emit rows_about_to_be_removed(row, row);
  // Must come before removeAt, as the path is read from the row itself.
  path_count_.remove(rows_[row].path);
  rows_.removeAt(row);
  emit rows_removed(row, row);
}

void UploadQueue::remove_rows(const QList<int>& rows) {
  // The stretches of neighbouring rows, each [first, last].
  std::vector<std::pair<int, int>> stretches;
  // Merges neighbours as they come, which relies on ascending indices: 2, 3, 4, 7 become [2, 4]
  // and [7, 7]. Indices outside the list are passed over.
  for (const int r : rows) {
    if (!valid_row(r)) continue;
    if (!stretches.empty() && stretches.back().second == r - 1)
      stretches.back().second = r;
    else
      stretches.emplace_back(r, r);
  }
  if (stretches.empty()) return;
  if (stretches.size() == 1 && stretches.front().first == 0 &&
      stretches.front().second == row_count() - 1) {
    clear();
    return;
  }
  if (stretches.size() <= kMostStretches) {
    // From the last stretch up: only the rows after each one move.
    for (auto it = stretches.crbegin(); it != stretches.crend(); ++it) {
      emit rows_about_to_be_removed(it->first, it->second);
      for (int r = it->first; r <= it->second; ++r) path_count_.remove(rows_[r].path);
      rows_.remove(it->first, it->second - it->first + 1);
      emit rows_removed(it->first, it->second);
    }
    return;
  }
  // Rows scattered all over: every row that stays moves once, and whoever
  // shows them takes the new rows whole.
  emit about_to_reset();
  std::vector<bool> gone(rows_.size(), false);
  for (const auto& [first, last] : stretches)
    for (int r = first; r <= last; ++r) gone[r] = true;
  qsizetype kept = 0;
  // Closes the gaps in one pass; kept is the next free place and grows for each row that stays,
  // moved or not. With rows 0..4 and 1 and 3 gone, row 0 stays, 2 moves to 1, 4 moves to 2, and
  // the list is cut to 3.
  for (qsizetype r = 0; r < rows_.size(); ++r) {
    if (gone[r])
      path_count_.remove(rows_[r].path);
    else if (kept++ != r)
      rows_[kept - 1] = std::move(rows_[r]);
  }
  rows_.resize(kept);
  emit reset();
}

void UploadQueue::clear() {
  if (rows_.isEmpty()) return;
  emit about_to_reset();
  rows_.clear();
  path_count_.clear();
  emit reset();
}

void UploadQueue::move_row(int from, int to) {
  if (!valid_row(from) || !valid_row(to) || from == to) return;
  emit row_about_to_move(from, to);
  // `to` is the row's index after the move: 0 to 2 turns a, b, c into b, c, a. The path counts do
  // not change.
  rows_.move(from, to);
  emit row_moved(from, to);
}

int UploadQueue::find_path(const QString& path) const {
  // The count answers for a path that is not queued, so only one that is costs a walk over the
  // rows.
  if (!contains_path(path)) return -1;
  for (int r = 0; r < row_count(); ++r)
    if (rows_[r].path == path) return r;
  return -1;
}
