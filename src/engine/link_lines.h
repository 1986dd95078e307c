// The lines of the links box that a run adds to, four for each file sent.
// They are kept in blocks that never move: a plain list of a hundred
// thousand files' lines is copied whole each time its room runs out, a
// stall of the window thread in the middle of the run.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>

class LinkLines {
 public:
  LinkLines() = default;
  // NOLINTNEXTLINE: a list of lines stands for its lines
  LinkLines(const QStringList& lines) : lines_(lines.cbegin(), lines.cend()) {}

  LinkLines& operator<<(const QString& line) {
    lines_.push_back(line);
    return *this;
  }
  bool isEmpty() const { return lines_.empty(); }
  qsizetype size() const { return qsizetype(lines_.size()); }
  const QString& operator[](qsizetype i) const { return lines_[std::size_t(i)]; }
  // Line `i`, or an empty text past the end.
  QString value(qsizetype i) const { return i >= 0 && i < size() ? (*this)[i] : QString(); }
  void clear() { lines_.clear(); }
  auto begin() const { return lines_.cbegin(); }
  auto end() const { return lines_.cend(); }
  // The lines as one list, to show them.
  QStringList toList() const { return QStringList(lines_.cbegin(), lines_.cend()); }

 private:
  std::deque<QString> lines_;
};
