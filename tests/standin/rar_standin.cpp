// A stand-in for the rar archiver, built with the tests and named "rar".
// It reads rar's command line
//   a ARCHIVE.rar SOURCE -ep -mN [-vBYTESb] [-hpPASSWORD]
// and writes the source's bytes into ARCHIVE.rar, or with -v into volumes
// STEM.partN.rar of the asked size (an archive that exists is added to, as
// rar does). No compression, no encryption: the tests look at names, sizes
// and the command line.
//
// Environment:
//   VX_STANDIN_LOG    file to which the arguments are appended, one a line,
//                     followed by a line "--end--"
//   VX_STANDIN_FAIL   exit code: the first volume is half written, a line
//                     "cannot write: disk full" goes to standard error, then
//                     the stand-in ends with this code
//   VX_STANDIN_WIDTH  digits of the volume number (1..4, default 1)
//   VX_STANDIN_LONE   "1": one file STEM.rar even with -v
//   VX_STANDIN_ONLY_FIRST "1": only STEM.part1.rar is written
//   VX_STANDIN_BIG    "1": the first volume (or the lone archive) gets
//                     104857601 bytes (sparse)
//   VX_STANDIN_GAP    N: volume N is removed at the end (exit code 0 all the same)
//   VX_STANDIN_VOLUME_BYTES  a volume size that replaces the one of -v
//   VX_STANDIN_EMPTY  "1": a last, empty volume is added
//   VX_STANDIN_SLEEP  milliseconds to wait after the first volume
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string volume_name(const std::string& stem, int n, int width) {
  std::string digits = std::to_string(n);
  while (static_cast<int>(digits.size()) < width) digits = "0" + digits;
  return stem + ".part" + digits + ".rar";
}

bool write_file(const std::string& path, const char* data, size_t size, bool append) {
  FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::string log = env("VX_STANDIN_LOG"); !log.empty()) {
    std::ofstream out(log, std::ios::app);
    for (const auto& a : args) out << a << "\n";
    out << "--end--\n";
  }
  if (args.size() < 5 || args[0] != "a" || args[3] != "-ep" || args[4].rfind("-m", 0) != 0) {
    std::fprintf(stderr, "usage: rar a ARCHIVE SOURCE -ep -mN [-vNb] [-hpPW]\n");
    return 7;
  }
  const std::string archive = args[1];
  const std::string source = args[2];
  long long volume = 0;
  for (size_t i = 5; i < args.size(); ++i)
    if (args[i].rfind("-v", 0) == 0 && args[i].back() == 'b')
      volume = std::atoll(args[i].substr(2, args[i].size() - 3).c_str());
  if (volume > 0 && !env("VX_STANDIN_VOLUME_BYTES").empty())
    volume = std::atoll(env("VX_STANDIN_VOLUME_BYTES").c_str());

  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", source.c_str());
    return 6;
  }
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), {});
  const std::string stem = archive.size() > 4 ? archive.substr(0, archive.size() - 4) : archive;
  const int width =
      env("VX_STANDIN_WIDTH").empty() ? 1 : std::atoi(env("VX_STANDIN_WIDTH").c_str());
  const int fail = std::atoi(env("VX_STANDIN_FAIL").c_str());
  const int sleep_ms = std::atoi(env("VX_STANDIN_SLEEP").c_str());

  if (volume <= 0 || env("VX_STANDIN_LONE") == "1") {
    if (fail) {
      write_file(archive, data.data(), data.size() / 2, true);
      std::fprintf(stderr, "Creating archive\ncannot write: disk full\n");
      return fail;
    }
    std::printf("  50%%\b\b\b\b");
    std::fflush(stdout);
    if (!write_file(archive, data.data(), data.size(), true)) return 5;
    if (env("VX_STANDIN_BIG") == "1" && truncate(archive.c_str(), 104857601) != 0) return 5;
    if (sleep_ms) std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    std::printf(" 100%%\nDone\n");
    return 0;
  }

  size_t done = 0;
  int n = 1;
  do {
    const size_t size = std::min<size_t>(static_cast<size_t>(volume), data.size() - done);
    const std::string name = volume_name(stem, n, width);
    if (fail) {
      write_file(name, data.data() + done, size / 2, false);
      std::fprintf(stderr, "Creating archive\ncannot write: disk full\n");
      return fail;
    }
    if (!write_file(name, data.data() + done, size, false)) return 5;
    if (n == 1 && env("VX_STANDIN_BIG") == "1" && truncate(name.c_str(), 104857601) != 0) return 5;
    done += size;
    std::printf("%3d%%\b\b\b\b", static_cast<int>(done * 100 / (data.empty() ? 1 : data.size())));
    std::fflush(stdout);
    if (n == 1 && sleep_ms) std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    if (n == 1 && env("VX_STANDIN_ONLY_FIRST") == "1") break;
    ++n;
  } while (done < data.size());
  if (env("VX_STANDIN_EMPTY") == "1" && !write_file(volume_name(stem, n, width), nullptr, 0, false))
    return 5;
  if (const int gap = std::atoi(env("VX_STANDIN_GAP").c_str()); gap > 0)
    std::remove(volume_name(stem, gap, width).c_str());
  std::printf("\nDone\n");
  return 0;
}
