// The output floor of a field-map run, for comparing whole runs against it:
//   fieldmap_floor DIR NAME [threads] [repeats]
// reads the five field files DIR/NAME.ex ... (a run's own output, so the very numbers and
// bytes), then times writing the same bytes again as new files DIR/.floor.*: the numbers
// formatted with std::to_chars (general, 7 significant digits) and written in order with
// write(). One thread formats and writes in turn; more threads format blocks of lines in
// parallel while the calling thread alone writes them in order (one pipelined writer), the
// least a run on that many threads has to do. Prints the median of the repeats in ms.
//
// bench/calc_vs_floor.sh runs tavora-calc and this side by side.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fieldmap/fieldfile.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlockLines = 8192;
constexpr std::size_t kLineMax = 64;

struct Source {
  std::string header, trailer;  // kept as they are, with their CR LF
  std::vector<float> values;
};

Source Load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::optional<tavora::fieldmap::FieldFileContents> file = tavora::fieldmap::ReadFieldFile(text);
  if (!file) {
    std::fprintf(stderr, "%s is not a field file\n", path.c_str());
    std::exit(1);
  }
  Source s;
  s.header = text.substr(0, text.find("\r\n") + 2);
  s.trailer = text.substr(text.rfind("\r\n", text.size() - 3) + 2);
  s.values = std::move(file->values);
  return s;
}

char* FormatLines(const float* v, std::size_t lines, char* out) {
  for (std::size_t k = 0; k < lines; ++k) {
    out = std::to_chars(out, out + 32, static_cast<double>(v[2 * k]), std::chars_format::general, 7).ptr;
    *out++ = ',';
    out = std::to_chars(out, out + 32, static_cast<double>(v[2 * k + 1]), std::chars_format::general, 7).ptr;
    *out++ = '\r';
    *out++ = '\n';
  }
  return out;
}

void WriteAll(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, p, size);
    if (w < 0) std::abort();
    p += w;
    size -= static_cast<std::size_t>(w);
  }
}

// One pass: every file's lines in blocks, formatted by `threads`, written in order.
void Pass(const std::vector<Source>& files, const fs::path& dir, unsigned threads) {
  struct Block {
    std::size_t file, first, lines;
  };
  std::vector<Block> blocks;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::size_t lines = files[f].values.size() / 2;
    for (std::size_t first = 0; first < lines; first += kBlockLines) {
      blocks.push_back({f, first, std::min(kBlockLines, lines - first)});
    }
  }
  const std::size_t window = std::max<std::size_t>(2, 2 * std::size_t{threads});
  std::vector<std::unique_ptr<char[]>> buffers(window);
  for (auto& b : buffers) b.reset(new char[kBlockLines * kLineMax]);
  std::vector<std::size_t> used(window);
  std::vector<std::atomic<std::size_t>> ready(window);  // block number + 1 once formatted
  for (auto& r : ready) r.store(0);
  std::atomic<std::size_t> next{0}, written{0};
  const auto format = [&](std::size_t k) {
    const Block& b = blocks[k];
    char* out = buffers[k % window].get();
    used[k % window] = static_cast<std::size_t>(FormatLines(&files[b.file].values[2 * b.first], b.lines, out) - out);
  };
  const auto helper = [&] {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= blocks.size()) return;
      for (std::size_t w = written.load(); k >= w + window; w = written.load()) written.wait(w);
      format(k);
      ready[k % window].store(k + 1);
      ready[k % window].notify_one();
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(helper);
  int fd = -1;
  std::size_t openFile = files.size();
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const Block& b = blocks[k];
    if (b.file != openFile) {
      if (fd >= 0) {
        WriteAll(fd, files[openFile].trailer.data(), files[openFile].trailer.size());
        ::close(fd);
      }
      openFile = b.file;
      fd = ::open((dir / (".floor." + std::to_string(b.file))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) std::abort();
      WriteAll(fd, files[b.file].header.data(), files[b.file].header.size());
    }
    if (threads <= 1)
      format(k);
    else {
      for (std::size_t r = ready[k % window].load(); r != k + 1; r = ready[k % window].load()) {
        ready[k % window].wait(r);
      }
    }
    WriteAll(fd, buffers[k % window].get(), used[k % window]);
    written.store(k + 1);
    written.notify_all();
  }
  WriteAll(fd, files[openFile].trailer.data(), files[openFile].trailer.size());
  ::close(fd);
  for (std::thread& t : helpers) t.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fieldmap_floor DIR NAME [threads] [repeats]\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string name = argv[2];
  unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const int repeats = argc > 4 ? std::atoi(argv[4]) : 5;
  std::vector<Source> files;
  for (const char* ext : {"ex", "ey", "ez", "hx", "hy", "hz"}) {
    const fs::path p = dir / (name + "." + ext);
    if (fs::exists(p)) files.push_back(Load(p));
  }
  if (files.size() != 5) {
    std::fprintf(stderr, "expected five field files %s/%s.*\n", dir.c_str(), name.c_str());
    return 1;
  }
  std::vector<double> ms;
  for (int r = 0; r < repeats; ++r) {
    // Freeing the last pass's files is not part of the floor.
    for (std::size_t f = 0; f < files.size(); ++f) fs::remove(dir / (".floor." + std::to_string(f)));
    const auto start = std::chrono::steady_clock::now();
    Pass(files, dir, threads);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  for (std::size_t f = 0; f < files.size(); ++f) fs::remove(dir / (".floor." + std::to_string(f)));
  std::sort(ms.begin(), ms.end());
  std::printf("%.1f\n", ms[ms.size() / 2]);
  return 0;
}
