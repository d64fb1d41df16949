#include "fieldrecord/npywrite.h"

#include "fieldrecord/jsonwrite.h"

namespace tavora {

namespace {

// NumPy format 1.0: magic, version, a 2-byte little-endian header length and a Python dict
// literal padded with spaces and ended by a newline so that the data starts at a multiple
// of 64 bytes.
std::string NpyHeader(int n) {
  std::string dict =
      "{'descr': '<c8', 'fortran_order': False, 'shape': (" + std::to_string(n) + ", " + std::to_string(n) + "), }";
  constexpr std::size_t kPreamble = 10;  // magic (6), version (2), length (2)
  const std::size_t total = (kPreamble + dict.size() + 1 + 63) / 64 * 64;
  dict.append(total - kPreamble - dict.size() - 1, ' ');
  dict.push_back('\n');
  std::string header("\x93NUMPY\x01\x00", 8);
  header.push_back(static_cast<char>(dict.size() & 0xFFu));
  header.push_back(static_cast<char>((dict.size() >> 8) & 0xFFu));
  return header + dict;
}

}  // namespace

// One part: the header and the grid in C order over [i, j], the record's own order. The
// run's file is the JSON that says what they hold (fieldrecord/jsonwrite.h).
std::vector<ExportPart> NpyParts(const FieldRunRecord& record, std::span<const Component> components, std::size_t k) {
  if (k == kWholeRun) return NpyJsonParts(record, components);
  return {{0, {k}, [&record, k](ChunkedOutput& out) {
             const FieldValues& values = record.components[k].values;
             out.Put(NpyHeader(record.size));
             PutLittleEndian(out, std::span(values.data(), values.size()));
             return out.Finish();
           }}};
}

// A file a component: the NumPy header is padded to 64 bytes (128 leave room to spare), then
// 8 bytes a point; and the JSON.
std::uint64_t NpyBytes(std::uint64_t points, std::uint64_t components) {
  return components * (points * 8 + 128) + kNpyJsonBytes;
}

std::uint64_t NpyRoom(std::uint64_t /*points*/, std::uint64_t /*components*/) { return 0; }

std::string NpyContent(const FieldRunRecord& record, const FieldComponentGrid& grid) {
  const auto k = static_cast<std::size_t>(&grid - record.components.data());
  return AssembledContent(NpyParts(record, ComponentsOf(record), k));
}

}  // namespace tavora
