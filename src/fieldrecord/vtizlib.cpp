#include "fieldrecord/vtizlib.h"

#include <zlib.h>

#include <future>
#include <memory>
#include <string>

#include "fieldrecord/unitpower.h"
#include "fieldrecord/vtiwrite.h"

namespace tavora {

namespace {

// VTK's zlib compressor's default level: within a few per cent of the smallest files zlib
// makes of the field maps, at a fraction of level 9's time.
constexpr int kZlibLevel = 5;

void PutWord(std::string& s, std::uint64_t word) {
  for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>((word >> (8 * k)) & 0xFFu));
}

// An array of the appended data as VTK writes a compressed one: the header of block counts
// and sizes, then the blocks. Fed the array's raw values in pieces of any size.
class BlockCompressor {
 public:
  bool Add(std::string_view s) {
    while (!s.empty()) {
      const std::size_t take = std::min(s.size(), kVtiZlibBlock - block_.size());
      block_.append(s.substr(0, take));
      s.remove_prefix(take);
      if (block_.size() == kVtiZlibBlock && !CompressBlock()) return false;
    }
    return true;
  }
  // The whole array, header first; empty when zlib failed.
  std::string Finish() {
    const std::size_t last = block_.size();
    if (!block_.empty() && !CompressBlock()) return {};
    std::string array;
    PutWord(array, sizes_.size());
    PutWord(array, kVtiZlibBlock);
    PutWord(array, last);  // 0 when the last block is whole
    for (const std::uint64_t size : sizes_) PutWord(array, size);
    return array + data_;
  }

 private:
  bool CompressBlock() {
    uLongf bytes = compressBound(static_cast<uLong>(block_.size()));
    const std::size_t at = data_.size();
    data_.resize(at + bytes);
    if (compress2(reinterpret_cast<Bytef*>(data_.data() + at), &bytes, reinterpret_cast<const Bytef*>(block_.data()),
                  static_cast<uLong>(block_.size()), kZlibLevel) != Z_OK) {
      return false;
    }
    data_.resize(at + bytes);
    sizes_.push_back(bytes);
    block_.clear();
    return true;
  }

  std::string block_;
  std::string data_;
  std::vector<std::uint64_t> sizes_;
};

// The arrays the parts compress, each ready once its part is done, for the last part.
struct CompressedArrays {
  explicit CompressedArrays(std::size_t count) : arrays(count), done(count) {
    for (std::promise<bool>& d : done) ready.push_back(d.get_future().share());
  }
  std::vector<std::string> arrays;
  std::vector<std::promise<bool>> done;
  std::vector<std::shared_future<bool>> ready;
};

template <typename PutValues>
bool Compress(CompressedArrays& state, std::size_t a, PutValues put) {
  BlockCompressor blocks;
  ChunkedOutput raw([&](std::string_view s) { return blocks.Add(s); });
  put(raw);
  std::string array = raw.Finish() ? blocks.Finish() : std::string();
  const bool ok = !array.empty();
  state.arrays[a] = std::move(array);
  state.done[a].set_value(ok);
  return true;  // the array's own bytes are the last part's to write
}

}  // namespace

std::vector<ExportPart> VtiZlibParts(const FieldRunRecord& record, std::span<const Component> components,
                                     const VtiLayout& layout) {
  const std::vector<Component> codes(components.begin(), components.end());
  const std::vector<VtiVector> vectors = VtiVectors(codes);
  auto state = std::make_shared<CompressedArrays>(codes.size() + vectors.size());
  std::vector<ExportPart> parts;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    parts.push_back({0, {k}, [&record, k, layout, state](ChunkedOutput& out) {
                       Compress(*state, k, [&](ChunkedOutput& raw) { PutVtiValues(record, k, layout, raw); });
                       return out.Finish();
                     }});
  }
  for (std::size_t v = 0; v < vectors.size(); ++v) {
    const std::size_t a = codes.size() + v;
    parts.push_back({0, vectors[v].MadeFrom(), [&record, a, vector = vectors[v], layout, state](ChunkedOutput& out) {
                       Compress(*state, a,
                                [&](ChunkedOutput& raw) { PutVtiVectorValues(record, vector, layout, raw); });
                       return out.Finish();
                     }});
  }
  parts.push_back({0, {kWholeRun}, [&record, codes, layout, state](ChunkedOutput& out) {
                     std::vector<std::uint64_t> offsets;
                     std::uint64_t offset = 0;
                     for (std::size_t a = 0; a < state->arrays.size(); ++a) {
                       if (!state->ready[a].get()) return false;
                       offsets.push_back(offset);
                       offset += state->arrays[a].size();
                     }
                     out.Put(VtiHeader(record, codes, UnitPower(record), layout, offsets));
                     for (std::string& array : state->arrays) {
                       out.Put(array);
                       std::string().swap(array);
                     }
                     out.Put(kVtiTail);
                     return out.Finish();
                   }});
  return parts;
}

std::vector<ExportPart> VtiZlibRunParts(const FieldRunRecord& record, std::span<const Component> components,
                                        std::size_t /*component*/) {
  VtiLayout layout;
  layout.zlib = true;
  return VtiZlibParts(record, components, layout);
}

std::uint64_t VtiZlibBytes(std::uint64_t points, std::uint64_t components) {
  const std::uint64_t vectors = components > 0 ? 2 : 0;
  const auto array = [](std::uint64_t bytes) {
    const std::uint64_t blocks = (bytes + kVtiZlibBlock - 1) / kVtiZlibBlock;
    return 8 * (3 + blocks) + blocks * compressBound(static_cast<uLong>(kVtiZlibBlock));
  };
  return components * (array(points * 8) + kVtiTagBytes) + vectors * (array(points * 12) + kVtiTagBytes) + kVtiXmlBytes;
}

std::uint64_t VtiZlibRoom(std::uint64_t /*points*/, std::uint64_t /*components*/) { return 0; }

}  // namespace tavora
