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
#include <unordered_map>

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
    if (--it->second == 0) {
      t.erase(it);
      --size_;
    }
    return true;
  }
  bool contains(const QString& path) const {
    const std::size_t h = qHash(path);
    return tables_[index(h)].count(Key{path, h}) != 0;
  }
  bool empty() const { return size_ == 0; }
  void clear() {
    for (Table& t : tables_) t.clear();
    size_ = 0;
  }
  // Room for about `n` paths in all.
  void reserve(qsizetype n) {
    for (Table& t : tables_) t.reserve(static_cast<std::size_t>(n) / kTables + 1);
  }

 private:
  static constexpr std::size_t kTables = 256;
  // The path with its hash, computed once per call and kept in the node.
  struct Key {
    QString path;
    std::size_t hash;
    bool operator==(const Key& other) const { return path == other.path; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept { return k.hash; }
  };
  using Table = std::unordered_map<Key, int, KeyHash>;
  // The table by the hash's high bits; a table's buckets use all of it.
  static std::size_t index(std::size_t h) { return (h >> (sizeof(h) * 8 - 8)) % kTables; }
  Table& table(std::size_t h) { return tables_[index(h)]; }

  std::array<Table, kTables> tables_;
  qsizetype size_ = 0;
};
