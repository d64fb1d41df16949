#include "fieldrecord/vtiread.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "common/numtext.h"
#include "common/readfile.h"

namespace tavora {
namespace {

constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One start tag of the XML: its attributes, where it ends and whether it closes itself.
struct Tag {
  std::size_t begin = 0;  // the '<'
  std::size_t end = 0;    // just after the '>'
  bool closed = false;    // "<name .../>"
  std::vector<std::pair<std::string, std::string>> attributes;

  const std::string* Get(std::string_view key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return &v;
    return nullptr;
  }
};

// The start tag <name ...> at `lt`, or nothing when it is not well formed.
std::optional<Tag> TagAt(const std::string& xml, std::size_t lt, std::size_t nameLength) {
  Tag tag;
  tag.begin = lt;
  std::size_t p = lt + 1 + nameLength;
  while (true) {
    while (p < xml.size() && Blank(xml[p])) ++p;
    if (p >= xml.size()) return std::nullopt;
    if (xml[p] == '>') break;
    if (xml[p] == '/') {
      if (p + 1 >= xml.size() || xml[p + 1] != '>') return std::nullopt;
      tag.closed = true;
      ++p;
      break;
    }
    const std::size_t keyFrom = p;
    while (p < xml.size() && xml[p] != '=' && !Blank(xml[p]) && xml[p] != '>' && xml[p] != '/') ++p;
    const std::string key = xml.substr(keyFrom, p - keyFrom);
    while (p < xml.size() && Blank(xml[p])) ++p;
    if (key.empty() || p >= xml.size() || xml[p] != '=') return std::nullopt;
    ++p;
    while (p < xml.size() && Blank(xml[p])) ++p;
    if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\'')) return std::nullopt;
    const std::size_t close = xml.find(xml[p], p + 1);
    if (close == std::string::npos) return std::nullopt;
    tag.attributes.emplace_back(key, xml.substr(p + 1, close - p - 1));
    p = close + 1;
  }
  tag.end = p + 1;
  return tag;
}

// Where the start tag of element `name` begins in [from, to), or npos: "<name" followed by a
// blank, '>' or '/', so that <ImageData> is not taken for <ImageDataX>.
std::size_t FindTag(const std::string& xml, std::string_view name, std::size_t from, std::size_t to) {
  const std::string open = '<' + std::string(name);
  for (std::size_t at = xml.find(open, from); at != std::string::npos && at < to; at = xml.find(open, at + 1)) {
    const std::size_t after = at + open.size();
    if (after < xml.size() && (Blank(xml[after]) || xml[after] == '>' || xml[after] == '/')) return at;
  }
  return std::string::npos;
}

// Blank-separated strict numbers.
std::optional<std::vector<double>> Numbers(const std::string& text) {
  std::istringstream words(text);
  std::vector<double> values;
  for (std::string word; words >> word;) {
    const std::optional<double> v = StrictNumber(word);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

// An extent "x0 x1 y0 y1 z0 z1" of whole numbers.
std::optional<std::array<long, 6>> Extent(const std::string* text) {
  if (!text) return std::nullopt;
  const std::optional<std::vector<double>> v = Numbers(*text);
  if (!v || v->size() != 6) return std::nullopt;
  std::array<long, 6> e{};
  for (std::size_t k = 0; k < 6; ++k) {
    const double x = (*v)[k];
    if (!(x >= -1e9 && x <= 1e9) || x != static_cast<double>(static_cast<long>(x))) return std::nullopt;
    e[k] = static_cast<long>(x);
  }
  return e;
}

std::uint64_t LittleEndianAt(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return v;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes base64 text into `out` until it holds `want` bytes or the text ends at a character
// outside the alphabet (blanks are skipped). Padding ('=') closes a group of four and the next
// group starts afresh: VTK encodes a compressed array's header and its blocks as two runs,
// each padded, so the decoded bytes are the same as in a raw file. True when `want` came out.
bool DecodeBase64(std::string_view text, std::size_t want, std::string& out) {
  out.clear();
  out.reserve(want);
  std::uint32_t group = 0;
  int chars = 0, pads = 0;
  for (const char c : text) {
    if (out.size() >= want) break;
    if (Blank(c)) continue;
    const int v = Base64Value(c);
    if (v < 0 && c != '=') break;
    if (c == '=') {
      if (chars < 2) break;  // not where padding can stand
      ++pads;
      group <<= 6;
    } else {
      if (pads > 0) break;  // a character after padding inside one group
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    if (++chars == 4) {
      const char three[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8 & 0xFF),
                             static_cast<char>(group & 0xFF)};
      out.append(three, static_cast<std::size_t>(3 - pads));
      group = 0;
      chars = pads = 0;
    }
  }
  if (out.size() > want) out.resize(want);
  return out.size() == want;
}

// The first `want` bytes of an array's stream (its byte count or compression header, then its
// values), or false when the stream ends first.
using StreamPrefix = std::function<bool(std::size_t want, std::string& out)>;

// The `expected` bytes of values of an array from its stream, uncompressed (a byte count of
// `width` bytes, then the values) or zlib-compressed (VTK's header of `width`-byte words: the
// number of blocks, the size of a block, the size of the last block when it is partial or 0,
// each block's compressed size; then the blocks, each compressed on its own). A message when
// the stream does not hold them.
std::optional<std::string> ArrayValues(const StreamPrefix& prefix, int width, bool zlib, std::uint64_t expected,
                                       std::string& values) {
  const auto w = static_cast<std::size_t>(width);
  const std::string tooShort = "its data end before its values";
  std::string head;
  if (!zlib) {
    if (!prefix(w, head)) return tooShort;
    const std::uint64_t count = LittleEndianAt(head, 0, width);
    if (count != expected) {
      return "its data hold " + std::to_string(count) + " bytes, not the " + std::to_string(expected) + " of its grid";
    }
    if (!prefix(w + count, head)) return tooShort;
    values = head.substr(w);
    return std::nullopt;
  }
  if (!prefix(3 * w, head)) return "its compression header is cut short";
  const std::uint64_t blocks = LittleEndianAt(head, 0, width), blockSize = LittleEndianAt(head, w, width),
                      lastSize = LittleEndianAt(head, 2 * w, width);
  constexpr std::uint64_t kLarge = std::uint64_t{1} << 31;
  if (blocks > kLarge || blockSize > kLarge || lastSize > blockSize || (blocks > 0 && blockSize == 0)) {
    return "its compression header is not VTK's (" + std::to_string(blocks) + " blocks of " +
           std::to_string(blockSize) + " bytes, the last of " + std::to_string(lastSize) + ")";
  }
  const std::uint64_t total = blocks == 0 ? 0 : (blocks - 1) * blockSize + (lastSize > 0 ? lastSize : blockSize);
  if (total != expected) {
    return "its data uncompress to " + std::to_string(total) + " bytes, not the " + std::to_string(expected) +
           " of its grid";
  }
  const std::size_t headerBytes = (3 + static_cast<std::size_t>(blocks)) * w;
  if (!prefix(headerBytes, head)) return "its compression header is cut short";
  std::vector<std::uint64_t> sizes(static_cast<std::size_t>(blocks));
  std::uint64_t compressed = 0;
  for (std::size_t b = 0; b < sizes.size(); ++b) {
    sizes[b] = LittleEndianAt(head, (3 + b) * w, width);
    compressed += sizes[b];
    if (sizes[b] > kMaxBytes || compressed > kMaxBytes) return "its compressed blocks run past the end of the file";
  }
  if (!prefix(headerBytes + compressed, head)) return "its compressed blocks run past the end of the file";
  values.assign(static_cast<std::size_t>(expected), '\0');
  std::size_t from = headerBytes, to = 0;
  for (std::size_t b = 0; b < sizes.size(); ++b) {
    const std::uint64_t want = b + 1 == sizes.size() && lastSize > 0 ? lastSize : blockSize;
    uLongf got = static_cast<uLongf>(want);
    const int status = uncompress(reinterpret_cast<Bytef*>(values.data() + to), &got,
                                  reinterpret_cast<const Bytef*>(head.data() + from), static_cast<uLong>(sizes[b]));
    if (status != Z_OK || got != want) {
      return "its compressed block " + std::to_string(b + 1) + " of " + std::to_string(sizes.size()) +
             " does not uncompress with zlib to its " + std::to_string(want) + " bytes";
    }
    from += static_cast<std::size_t>(sizes[b]);
    to += static_cast<std::size_t>(want);
  }
  return std::nullopt;
}

// An array's numbers written as ascii: `count` of them, or a message.
std::optional<std::string> AsciiValues(std::string_view text, std::size_t count, bool single,
                                       std::vector<double>& numbers) {
  numbers.clear();
  numbers.reserve(count);
  std::size_t p = 0;
  while (true) {
    while (p < text.size() && Blank(text[p])) ++p;
    if (p == text.size()) break;
    std::size_t q = p;
    while (q < text.size() && !Blank(text[q])) ++q;
    const std::string_view word = text.substr(p, q - p);
    double v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size()) {
      return "its ascii value " + std::to_string(numbers.size() + 1) + " '" + std::string(word.substr(0, 40)) +
             "' is not a number";
    }
    if (numbers.size() == count) return "it holds more than the " + std::to_string(count) + " numbers of its grid";
    // A Float32 array's text is a float's value: the nearest float is that value.
    numbers.push_back(single ? static_cast<double>(static_cast<float>(v)) : v);
    p = q;
  }
  if (numbers.size() != count) {
    return "it holds " + std::to_string(numbers.size()) + " numbers, not the " + std::to_string(count) + " of its grid";
  }
  return std::nullopt;
}

// The VTK name of a compressor as a user knows it.
std::string CompressorName(const std::string& vtkName) {
  if (vtkName == "vtkLZ4DataCompressor") return "lz4";
  if (vtkName == "vtkLZMADataCompressor") return "lzma";
  return "'" + vtkName + "'";
}

}  // namespace

bool ReadVtiTransverseField(const std::filesystem::path& path, VtiTransverseField& field, std::string& error) {
  const auto fail = [&](const std::string& why) {
    error = path.string() + ": " + why;
    return false;
  };
  std::string bytes;
  if (std::optional<std::string> why = ReadWholeFile(path, kMaxBytes, "a VTK image file", bytes)) {
    error = *why;
    return false;
  }

  // Only the XML before appended data is searched: raw appended values may hold any byte.
  const std::size_t appendedAt = FindTag(bytes, "AppendedData", 0, bytes.size());
  const std::size_t xmlEnd = appendedAt == std::string::npos ? bytes.size() : appendedAt;
  const std::string xml = bytes.substr(0, xmlEnd);
  const auto tag = [&](std::string_view name, std::size_t from, std::size_t to) -> std::optional<Tag> {
    const std::size_t at = FindTag(xml, name, from, to);
    if (at == std::string::npos) return std::nullopt;
    return TagAt(xml, at, name.size());
  };

  const std::optional<Tag> file = tag("VTKFile", 0, xml.size());
  if (!file) return fail("not a VTK XML file (no <VTKFile> tag)");
  const std::string* type = file->Get("type");
  if (!type || *type != "ImageData")
    return fail("a VTK " + (type ? *type : std::string("XML")) + " file, not ImageData (.vti)");

  // Why binary data (inline or appended) cannot be read, if so; ascii arrays need none of it.
  std::optional<std::string> binaryRefusal;
  int width = 4;  // VTK's header words: UInt32 unless the file says otherwise
  if (const std::string* order = file->Get("byte_order"); order && *order != "LittleEndian") {
    binaryRefusal = *order == "BigEndian" ? "big-endian (byte_order=\"BigEndian\"), which decompose does not read; "
                                            "save it again little-endian"
                                          : "of byte order '" + *order + "', which decompose does not read";
  }
  if (const std::string* header = file->Get("header_type")) {
    if (*header == "UInt64") {
      width = 8;
    } else if (*header != "UInt32" && !binaryRefusal) {
      binaryRefusal = "its header type is " + *header + ", not UInt32 or UInt64";
    }
  }
  bool zlib = false;
  if (const std::string* compressor = file->Get("compressor"); compressor && !compressor->empty()) {
    if (*compressor == "vtkZLibDataCompressor") {
      zlib = true;
    } else if (!binaryRefusal) {
      binaryRefusal = "compressed with " + CompressorName(*compressor) +
                      ", which decompose does not read (it reads zlib-compressed and uncompressed data)";
    }
  }

  std::string_view appended;  // the appended data after its '_', with its encoding
  bool appendedBase64 = false;
  if (appendedAt != std::string::npos) {
    const std::optional<Tag> a = TagAt(bytes, appendedAt, std::string_view("AppendedData").size());
    const std::string* encoding = a ? a->Get("encoding") : nullptr;
    if (!encoding || (*encoding != "raw" && *encoding != "base64"))
      return fail("its appended data are neither raw nor base64");
    appendedBase64 = *encoding == "base64";
    const std::size_t underscore = bytes.find('_', a->end);
    if (underscore == std::string::npos) return fail("the appended data has no '_'");
    appended = std::string_view(bytes).substr(underscore + 1);
  }

  const std::optional<Tag> image = tag("ImageData", file->end, xml.size());
  if (!image) return fail("no ImageData");
  const std::string* originText = image->Get("Origin");
  const std::string* spacingText = image->Get("Spacing");
  const std::optional<std::array<long, 6>> extent = Extent(image->Get("WholeExtent"));
  if (!extent || !originText || !spacingText) return fail("the ImageData lacks its extent, origin or spacing");
  const auto [x0, x1, y0, y1, z0, z1] = *extent;
  if (x1 - x0 != y1 - y0 || x1 < x0 || z0 != z1 || x1 - x0 >= 65536)
    return fail("its extent is not a square grid one point thick (\"x0 x0+N-1 y0 y0+N-1 z z\")");
  const std::optional<std::vector<double>> origin = Numbers(*originText), spacing = Numbers(*spacingText);
  if (!origin || origin->size() != 3 || !spacing || spacing->size() != 3)
    return fail("its origin or spacing is not 3 numbers");
  if (!((*spacing)[0] > 0) || (*spacing)[0] != (*spacing)[1])
    return fail("its spacing is not the same above 0 along x and y");
  if (const std::string* direction = image->Get("Direction")) {
    const std::optional<std::vector<double>> d = Numbers(*direction);
    if (!d || *d != std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1})
      return fail("its Direction is not the identity (a rotated grid), which decompose does not read");
  }

  const auto n = static_cast<std::size_t>(x1 - x0 + 1);
  field.n = static_cast<int>(n);
  field.spacingMm = (*spacing)[0];
  // Point (x0, y0) of the extent is the grid's point (0, 0).
  field.originXMm = (*origin)[0] + static_cast<double>(x0) * (*spacing)[0];
  field.originYMm = (*origin)[1] + static_cast<double>(y0) * (*spacing)[1];
  field.ex.assign(n * n, {});
  field.ey.assign(n * n, {});
  std::vector<char> covered(n * n, 0);

  // A writer of several pieces splits the extent; each piece holds its own arrays.
  std::size_t pieces = 0;
  for (std::size_t at = FindTag(xml, "Piece", image->end, xml.size()); at != std::string::npos;
       at = FindTag(xml, "Piece", at + 1, xml.size())) {
    ++pieces;
    const std::optional<Tag> piece = TagAt(xml, at, 5);
    const std::optional<std::array<long, 6>> part = piece ? Extent(piece->Get("Extent")) : std::nullopt;
    if (!part) return fail("piece " + std::to_string(pieces) + " has no extent");
    const auto [px0, px1, py0, py1, pz0, pz1] = *part;
    if (px0 < x0 || px1 > x1 || py0 < y0 || py1 > y1 || px1 < px0 || py1 < py0 || pz0 != z0 || pz1 != z0)
      return fail("piece " + std::to_string(pieces) + "'s extent is not inside the whole extent");
    const std::size_t next = FindTag(xml, "Piece", piece->end, xml.size());
    const std::size_t pieceEnd = next == std::string::npos ? xml.size() : next;
    const std::size_t pointAt = FindTag(xml, "PointData", piece->end, pieceEnd);
    if (pointAt == std::string::npos) return fail("piece " + std::to_string(pieces) + " has no point data");
    const std::size_t pointEnd = std::min(pieceEnd, xml.find("</PointData>", pointAt));
    const auto width0 = static_cast<std::size_t>(px1 - px0 + 1), height0 = static_cast<std::size_t>(py1 - py0 + 1);
    const std::size_t tuples = width0 * height0;

    for (const char* name : {"EX", "EY"}) {
      const std::string the = std::string("the ") + name + " array";
      std::optional<Tag> array;
      for (std::size_t a = FindTag(xml, "DataArray", pointAt, pointEnd); a != std::string::npos;
           a = FindTag(xml, "DataArray", a + 1, pointEnd)) {
        array = TagAt(xml, a, 9);
        if (array && array->Get("Name") && *array->Get("Name") == name) break;
        array.reset();
      }
      if (!array) return fail(std::string("no ") + name + " array among the point data");
      const std::string* valueType = array->Get("type");
      if (!valueType || (*valueType != "Float32" && *valueType != "Float64")) {
        return fail(the + " holds " + (valueType ? *valueType : std::string("values of no type")) +
                    ", not Float32 or Float64");
      }
      const bool single = *valueType == "Float32";
      const std::string* componentsText = array->Get("NumberOfComponents");
      if ((componentsText ? *componentsText : "1") != "2") {
        const std::string count = componentsText ? *componentsText : "1";
        return fail(the + " has " + count + (count == "1" ? " component" : " components") +
                    " a point, not 2 (real, imaginary)");
      }
      const std::string* format = array->Get("format");
      if (!format || (*format != "ascii" && *format != "binary" && *format != "appended"))
        return fail(the + "'s format is " + (format ? "'" + *format + "'" : std::string("not given")));

      std::vector<double> numbers;  // re, im a point, x fastest
      // The text of an inline array runs to the next tag (VTK may add <InformationKey>s).
      const auto inlineText = [&]() {
        if (array->closed) return std::string_view();
        const std::size_t lt = xml.find('<', array->end);
        return std::string_view(xml).substr(array->end, (lt == std::string::npos ? xml.size() : lt) - array->end);
      };
      if (*format == "ascii") {
        if (std::optional<std::string> why = AsciiValues(inlineText(), 2 * tuples, single, numbers))
          return fail(the + ": " + *why);
      } else {
        if (binaryRefusal) return fail(*binaryRefusal);
        StreamPrefix prefix;
        if (*format == "binary") {
          const std::string_view text = inlineText();
          prefix = [text](std::size_t want, std::string& out) { return DecodeBase64(text, want, out); };
        } else {
          const std::string* offsetText = array->Get("offset");
          const std::optional<double> offset = offsetText ? StrictNumber(*offsetText) : std::nullopt;
          if (appendedAt == std::string::npos) return fail(the + " is appended, but the file has no appended data");
          if (!offset || !(*offset >= 0) || *offset > static_cast<double>(appended.size()) ||
              *offset != static_cast<double>(static_cast<std::size_t>(*offset))) {
            return fail(the + " has no offset in the appended data");
          }
          const std::string_view from = appended.substr(static_cast<std::size_t>(*offset));
          if (appendedBase64) {
            prefix = [from](std::size_t want, std::string& out) { return DecodeBase64(from, want, out); };
          } else {
            prefix = [from](std::size_t want, std::string& out) {
              if (want > from.size()) return false;
              out.assign(from.substr(0, want));
              return true;
            };
          }
        }
        const std::uint64_t expected = static_cast<std::uint64_t>(tuples) * 2 * (single ? 4 : 8);
        if (expected > kMaxBytes) return fail(the + " would take more than 1 GiB");
        std::string values;
        if (std::optional<std::string> why = ArrayValues(prefix, width, zlib, expected, values))
          return fail(the + ": " + *why);
        numbers.resize(2 * tuples);
        for (std::size_t k = 0; k < numbers.size(); ++k) {
          numbers[k] = single ? std::bit_cast<float>(static_cast<std::uint32_t>(LittleEndianAt(values, 4 * k, 4)))
                              : std::bit_cast<double>(LittleEndianAt(values, 8 * k, 8));
        }
      }
      // x = i runs fastest in the file; the grid keeps (i, j) at i * N + j.
      std::vector<std::complex<double>>& grid = name[1] == 'X' ? field.ex : field.ey;
      for (std::size_t t = 0; t < tuples; ++t) {
        const std::size_t i = static_cast<std::size_t>(px0 - x0) + t % width0;
        const std::size_t j = static_cast<std::size_t>(py0 - y0) + t / width0;
        grid[i * n + j] = {numbers[2 * t], numbers[2 * t + 1]};
        covered[i * n + j] = 1;
      }
    }
  }
  if (pieces == 0) return fail("no Piece holds the image's data");
  for (std::size_t k = 0; k < covered.size(); ++k) {
    if (!covered[k]) {
      return fail("its pieces leave point (i, j) = (" + std::to_string(k / n) + ", " + std::to_string(k % n) +
                  ") without values");
    }
  }
  return true;
}

}  // namespace tavora
