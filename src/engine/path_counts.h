// How many times each path stands in a list of a hundred thousand rows.
//
// The paths are spread over many small tables by their hash. A table grows
// by rehashing everything it holds at once: one table of a hundred thousand
// paths would stall the window thread for milliseconds at each doubling,
// while a small table's growth costs next to nothing, whatever the total.
#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <cstddef>

class PathCounts {
 public:
  // Adds one to the path's count.
  void add(const QString& path) {
    const std::size_t h = qHash(path);
    if (++table(h)[Key{path, h}] == 1) ++size_;
  }
  // Takes one from the path's count; false if the path is not counted.
  bool remove(const QString& path) {
    const std::size_t h = qHash(path);
    Table& t = table(h);
    const auto it = t.find(Key{path, h});
    if (it == t.end()) return false;
    if (--*it == 0) {
      t.erase(it);
      --size_;
    }
    return true;
  }
  bool contains(const QString& path) const {
    const std::size_t h = qHash(path);
    return tables_[index(h)].contains(Key{path, h});
  }
  bool empty() const { return size_ == 0; }
  void clear() {
    for (Table& t : tables_) t.clear();
    size_ = 0;
  }
  // Room for about `n` paths in all.
  void reserve(qsizetype n) {
    for (Table& t : tables_) t.reserve(n / qsizetype(kTables) + 1);
  }

 private:
  static constexpr std::size_t kTables = 256;
  // The path with its hash, computed once per call and kept beside it: a
  // table that grows places its keys without hashing their paths again.
  struct Key {
    QString path;
    std::size_t hash;
    bool operator==(const Key& other) const { return path == other.path; }
    friend std::size_t qHash(const Key& k, std::size_t seed) noexcept { return k.hash ^ seed; }
  };
  using Table = QHash<Key, int>;
  // The table by the hash's high bits; a table's buckets go by its low ones.
  static std::size_t index(std::size_t h) { return (h >> (sizeof(h) * 8 - 8)) % kTables; }
  Table& table(std::size_t h) { return tables_[index(h)]; }

  std::array<Table, kTables> tables_;
  qsizetype size_ = 0;
};
