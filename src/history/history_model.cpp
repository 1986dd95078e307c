#include "history/history_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <limits>

#include "text/language.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Hands the memory a finished view job freed back to the system. The job's
// buffers (megabytes each at a million entries) come from the allocator's
// heap once it has raised its threshold for mapping blocks of their own, and
// the allocator would keep those pages otherwise.
void release_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

QString HistoryModel::column_name(int column) {
  switch (column) {
    case col_number:
      return QStringLiteral("number_column");
    case col_filename:
      return QStringLiteral("file_name_column");
    case col_date:
      return QStringLiteral("date_column");
    case col_time:
      return QStringLiteral("time_column");
    case col_size:
      return QStringLiteral("size_column");
    case col_details:
      return QStringLiteral("details_column");
  }
  return {};
}

QString HistoryModel::details_text() { return QStringLiteral("Details!"); }

HistoryModel::~HistoryModel() { stop_view_job(); }

int HistoryModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return whole_ ? rows_ : int(view_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::TextAlignmentRole && index.column() == col_size)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const int line = line_of(index.row());
  // The entry's place in the file, also in a search or another order.
  if (index.column() == col_number)
    return role == Qt::DisplayRole ? QVariant(line + 1) : QVariant();
  const HistoryRow row = row_at(line);
  switch (index.column()) {
    case col_filename:
      return row.name;
    case col_date:
      return row.date;
    case col_time:
      return row.time;
    case col_size:
      return row.size.isEmpty() ? QString() : row.size + QStringLiteral(" MB");
    case col_details:
      return row.details && role == Qt::DisplayRole ? details_text() : QVariant();
  }
  return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::UserRole) return column_name(section);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case col_number:
      return msg(Msg::ColNumber).isEmpty() ? QStringLiteral("#") : msg(Msg::ColNumber);
    case col_filename:
      return msg(Msg::ColFilename);
    case col_date:
      return msg(Msg::ColDate);
    case col_time:
      return msg(Msg::ColTime);
    case col_size:
      return msg(Msg::ColSize);
    case col_details:
      return msg(Msg::ColDetails).isEmpty() ? QStringLiteral("Details") : msg(Msg::ColDetails);
  }
  return {};
}

HistoryRow HistoryModel::row_at(int row) const {
  if (const HistoryRow* cached = parsed_.object(row)) return *cached;
  auto* parsed = new HistoryRow(history_row(split_history_line(text_.line_text(row))));
  const HistoryRow copy = *parsed;
  parsed_.insert(row, parsed);
  return copy;
}

void HistoryModel::count_rows() {
  // The rows end with the first line that has too few fields.
  short_row_ = text_.has_short_line();
  const qsizetype rows = short_row_ ? text_.whole_lines() + 1 : text_.line_count();
  // A grid row index is an int; so many lines would not fit into memory anyway.
  rows_ = int(std::min<qsizetype>(rows, std::numeric_limits<int>::max()));
}

void HistoryModel::set_text(HistoryText text) {
  stop_view_job();
  beginResetModel();
  parsed_.clear();
  text_ = std::move(text);
  count_rows();
  ordered_.reset();
  whole_ = true;
  view_ = {};
  endResetModel();
  if (!search_.isEmpty() || sort_column_ != col_number || sort_order_ != Qt::AscendingOrder)
    refresh_view();
  else
    emit view_changed();
}

bool HistoryModel::append_lines(const QByteArray& bytes) {
  if (!shows_whole_text()) return false;
  if (!whole_) {
    // The new lines take their places in the view when it is made anew.
    stop_view_job();
    if (!text_.append(bytes)) return false;
    count_rows();
    ordered_.reset();
    refresh_view();
    return true;
  }
  const int old_rows = rows_;
  // In place: a copy of the text would copy the whole file.
  if (!text_.append(bytes)) return false;
  count_rows();
  const int new_rows = rows_;
  if (new_rows == old_rows) return true;
  rows_ = old_rows;
  beginInsertRows({}, old_rows, new_rows - 1);
  rows_ = new_rows;
  endInsertRows();
  emit view_changed();
  return true;
}

// ---- search and order ----

void HistoryModel::set_search(const QString& text) {
  if (text == search_) return;
  search_ = text;
  words_ = search_words(text);
  refresh_view();
}

void HistoryModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= column_count || column == col_details) return;
  if (column == sort_column_ && order == sort_order_) return;
  sort_column_ = column;
  sort_order_ = order;
  refresh_view();
}

void HistoryModel::stop_view_job() {
  if (view_job_.joinable()) {
    stop_job_->store(true);
    view_job_.join();
  }
  for (std::thread& job : stopped_jobs_) job.join();
  stopped_jobs_.clear();
  ++generation_;
  busy_ = false;
}

void HistoryModel::refresh_view() {
  // The text stays as it is: a job still ordering the lines (which it cannot
  // leave midway) is told to stop and joined later, so that a keystroke
  // never waits for it.
  if (view_job_.joinable()) {
    stop_job_->store(true);
    stopped_jobs_.push_back(std::move(view_job_));
  }
  ++generation_;
  busy_ = false;
  HistoryOrder order = HistoryOrder::file_order;
  switch (sort_column_) {
    case col_filename:
      order = HistoryOrder::name;
      break;
    case col_date:
    case col_time:
      order = HistoryOrder::date;
      break;
    case col_size:
      order = HistoryOrder::size;
      break;
  }
  const bool descending = sort_order_ == Qt::DescendingOrder;
  beginResetModel();
  whole_ = words_.isEmpty() && order == HistoryOrder::file_order && !descending;
  view_ = {};
  endResetModel();
  if (whole_) {
    emit view_changed();
    return;
  }
  busy_ = true;
  emit view_changed();
  stop_job_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<const std::vector<int>> ordered;
  if (order != HistoryOrder::file_order) {
    // An ordering by another column is not kept beside the new one.
    if (ordered_by_ != order) ordered_.reset();
    ordered = ordered_;
  }
  const quint64 generation = generation_;
  view_job_ = std::thread([this, stop = stop_job_, text = &text_, count = rows_, order, ordered,
                           descending, words = words_, generation]() mutable {
    if (order != HistoryOrder::file_order && !ordered) {
      auto lines = std::make_shared<const std::vector<int>>(
          ordered_lines(*text, count, order, *stop));
      if (stop->load()) return;
      ordered = lines;
      QMetaObject::invokeMethod(
          this,
          [this, generation, order, lines] {
            if (generation != generation_) return;
            ordered_ = lines;
            ordered_by_ = order;
          },
          Qt::QueuedConnection);
    }
    std::vector<int> found;
    QElapsedTimer since;
    since.start();
    bool first = true;
    const auto send = [&](bool done) {
      QMetaObject::invokeMethod(
          this, [this, generation, lines = std::move(found), done]() mutable {
            take_rows(generation, std::move(lines), done);
          },
          Qt::QueuedConnection);
      found = {};
      first = false;
      since.restart();
    };
    // The first rows go as soon as a screen of them is found, the rest in
    // bunches, so that the window takes them in small steps.
    const auto found_one = [&](int line) {
      found.push_back(line);
      if ((first && found.size() >= 64) || since.elapsed() >= 40) send(false);
    };
    const auto line_at = [&](int k) {
      const int at = descending ? count - 1 - k : k;
      return ordered ? (*ordered)[size_t(at)] : at;
    };
    if (words.isEmpty()) {
      found.reserve(size_t(count));
      for (int k = 0; k < count; ++k) found.push_back(line_at(k));
    } else if (!ordered && !descending) {
      text->scan_lines(0, count, [&](qsizetype i, QByteArrayView line) {
        if (stop->load(std::memory_order_relaxed)) return false;
        if (entry_matches(line, words)) found_one(int(i));
        return true;
      });
    } else {
      // In another order: the first screen from the lines in that order,
      // each read on its own; the rest from one pass over the file in its
      // own order, which reads it many times faster.
      int k = 0;
      for (; k < count && first && since.elapsed() < 50; ++k) {
        if (stop->load(std::memory_order_relaxed)) return;
        const int line = line_at(k);
        if (entry_matches(text->line(line), words)) found_one(line);
      }
      if (first && !found.empty()) send(false);
      std::vector<bool> hit(size_t(count), false);
      text->scan_lines(0, count, [&](qsizetype i, QByteArrayView line) {
        if (stop->load(std::memory_order_relaxed)) return false;
        if (entry_matches(line, words)) hit[size_t(i)] = true;
        return true;
      });
      if (stop->load()) return;
      for (; k < count; ++k) {
        const int line = line_at(k);
        if (hit[size_t(line)]) found_one(line);
      }
    }
    if (!stop->load()) send(true);
  });
}

void HistoryModel::take_rows(quint64 generation, std::vector<int>&& lines, bool done) {
  if (generation != generation_) return;
  if (!lines.empty()) {
    const int first = int(view_.size());
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    if (view_.empty())
      view_ = std::move(lines);
    else
      view_.insert(view_.end(), lines.begin(), lines.end());
    endInsertRows();
  }
  if (done) {
    busy_ = false;
    // It sent this as its last act; jobs stopped before have ended by now or soon.
    if (view_job_.joinable()) view_job_.join();
    for (std::thread& job : stopped_jobs_) job.join();
    stopped_jobs_.clear();
    release_free_memory();
  }
  emit view_changed();
}

bool HistoryModel::wait_until_done(int timeout_ms) {
  const QDeadlineTimer deadline(timeout_ms);
  while (busy_) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (busy_) QThread::msleep(1);
  }
  return true;
}

bool HistoryModel::shows_whole_text() const {
  return !short_row_ && rows_ == text_.line_count() && text_.indexed_to_end() &&
         text_.last_line_ended();
}

void HistoryModel::clear() { set_text(HistoryText()); }

void HistoryModel::captions_changed() {
  emit headerDataChanged(Qt::Horizontal, 0, column_count - 1);
}
