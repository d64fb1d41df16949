#pragma once
// How an export writer's bytes get out: a file is cut into parts, each its bytes from an
// offset on and independent of the others, so that all of a file's parts can be written at
// once, each as soon as what it is made from is complete; a part puts its bytes through a
// buffer that hands them on in large pieces. Every format's writer (fieldrecord/npywrite.h,
// fieldrecord/vtiwrite.h) is written in these terms, and the one that puts the parts into
// files (fieldrecord/exportwriter.h) knows no format.

#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fieldrecord/fieldrecord.h"

namespace tavora {

// Collects the output in a buffer and hands it on in large pieces, so that a large grid is
// never held as one string; a piece at least as large as the buffer goes straight on, with
// no copy.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {
    buffer_.reserve(kChunk);
  }
  void Put(std::string_view s) {
    if (s.size() >= kChunk) {
      Flush();
      Send(s);
      return;
    }
    buffer_ += s;
    if (buffer_.size() >= kChunk) Flush();
  }
  bool Finish() {
    Flush();
    return ok_;
  }

  static constexpr std::size_t kChunk = std::size_t{1} << 20;

 private:
  void Send(std::string_view s) {
    if (ok_) ok_ = sink_(s);
  }
  void Flush() {
    if (!buffer_.empty()) Send(buffer_);
    buffer_.clear();
  }
  std::function<bool(std::string_view)> sink_;
  std::string buffer_;
  bool ok_ = true;
};

// The Float32 numbers of every format, little-endian. The host (x86-64, arm64) is
// little-endian, so the values' own bytes are the file's and go on in one piece; elsewhere
// each number is put together byte by byte, a piece at a time.
inline void PutLittleEndian(ChunkedOutput& out, std::span<const float> values) {
  if constexpr (std::endian::native == std::endian::little) {
    out.Put(std::string_view(reinterpret_cast<const char*>(values.data()), values.size_bytes()));
  } else {
    std::string piece;
    piece.reserve(ChunkedOutput::kChunk);
    for (const float v : values) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
      for (int k = 0; k < 4; ++k) piece.push_back(static_cast<char>((bits >> (8 * k)) & 0xFFu));
      if (piece.size() >= ChunkedOutput::kChunk) {
        out.Put(piece);
        piece.clear();
      }
    }
    out.Put(piece);
  }
}

// The values as Float32 pairs (real, imaginary): a complex<float> is two floats in a row.
inline void PutLittleEndian(ChunkedOutput& out, std::span<const std::complex<float>> values) {
  PutLittleEndian(out, std::span(reinterpret_cast<const float*>(values.data()), 2 * values.size()));
}

// What an export part is made from: components of the run (their indices in run order), or
// the whole run, every component and the unit power (kWholeRun).
inline constexpr std::size_t kWholeRun = static_cast<std::size_t>(-1);

// A part of an export file: its bytes from offset on, independent of the file's other parts,
// so that they can all be written at once, each as soon as what it is made from is complete.
// write reads the record only then, puts the bytes out in order and returns out.Finish().
struct ExportPart {
  std::uint64_t offset;
  // The components whose values it reads, by index in run order (one for a component's
  // array, several for a vector of them: it starts once all are complete, and each is kept
  // until it is written), or {kWholeRun}: the end of the run, the unit power and the inputs
  // (a whole-run part reads the values only to sum the unit power when the record has not).
  std::vector<std::size_t> madeFrom;
  std::function<bool(ChunkedOutput& out)> write;
  bool WholeRun() const { return madeFrom.size() == 1 && madeFrom[0] == kWholeRun; }
};

// The bytes the parts put at their offsets, as a file gets them: a file's whole content in
// memory, for the tests and for NpyContent and VtiContent.
std::string AssembledContent(const std::vector<ExportPart>& parts);

// The components of a record in run order, as the parts of a whole run take them.
std::vector<Component> ComponentsOf(const FieldRunRecord& record);

}  // namespace tavora
