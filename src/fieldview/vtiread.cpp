/*
 * Loads the EX and EY arrays of a VTK image file into column-major-by-i grids of doubles. The
 * whole file is read into memory and split at the appended data: the text before it is searched
 * for tags and attributes, the bytes after it are decoded by offset. ReadVtiTransverseField checks
 * the format, then the grid's shape, then each array's place and length before it decodes that
 * array. The first check that fails ends the read with a message.
 */
#include "fieldview/vtiread.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <sstream>

#include "common/numtext.h"
#include "common/readfile.h"

namespace tavora {
namespace {

constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

// The value of attribute name="..." in the tag that starts at `tag`, or nothing.
std::optional<std::string> Attribute(const std::string& xml, std::size_t tag, const std::string& name) {
  // The first '>' ends the tag, so an attribute of a later tag is not taken for this one's, and a
  // value that itself contains '>' counts as absent.
  const std::size_t end = xml.find('>', tag);
  // The leading blank keeps a name from matching the end of a longer one: "type" must not find
  // header_type="UInt64".
  const std::string key = ' ' + name + "=\"";
  const std::size_t at = xml.find(key, tag);
  if (at == std::string::npos || at > end) return std::nullopt;
  const std::size_t from = at + key.size();
  const std::size_t to = xml.find('"', from);
  if (to == std::string::npos || to > end) return std::nullopt;
  return xml.substr(from, to - from);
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

// Builds the value from the highest byte down, whatever the machine's byte order: 00 00 80 3F
// gives 0x3F800000, the bits of 1.0f. The cast to unsigned char stops bytes from 80 up being
// sign-extended. The caller must have checked that at + width lies within bytes.
std::uint64_t LittleEndianAt(const std::string& bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return v;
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

  // Only the XML before the appended data is searched: the binary values may hold any byte.
  const std::string appended = "<AppendedData encoding=\"raw\">";
  const std::size_t appendedAt = bytes.find(appended);
  if (appendedAt == std::string::npos)
    return fail("no raw appended data (not a VTK ImageData file as Tavora writes it)");
  // The search starts after the tag; array offsets count from the byte following this '_'.
  const std::size_t underscore = bytes.find('_', appendedAt + appended.size());
  if (underscore == std::string::npos) return fail("the appended data has no '_'");
  const std::string xml = bytes.substr(0, appendedAt);
  const std::size_t base = underscore + 1;

  const std::size_t file = xml.find("<VTKFile");
  // A missing attribute compares unequal to the text, so absence is refused just like a wrong
  // value.
  if (file == std::string::npos || Attribute(xml, file, "type") != "ImageData") return fail("not a VTK ImageData file");
  if (Attribute(xml, file, "byte_order") != "LittleEndian") return fail("not little-endian");
  if (Attribute(xml, file, "header_type") != "UInt64") return fail("its header type is not UInt64");
  const std::size_t image = xml.find("<ImageData");
  if (image == std::string::npos) return fail("no ImageData");
  const std::optional<std::string> extentText = Attribute(xml, image, "WholeExtent");
  const std::optional<std::string> originText = Attribute(xml, image, "Origin");
  const std::optional<std::string> spacingText = Attribute(xml, image, "Spacing");
  if (!extentText || !originText || !spacingText) return fail("the ImageData lacks its extent, origin or spacing");
  const std::optional<std::vector<double>> extent = Numbers(*extentText), origin = Numbers(*originText),
                                           spacing = Numbers(*spacingText);
  // The size test comes first because the others index the list. The range test must precede the
  // cast to int, which is undefined for values an int cannot hold; the cast then rejects
  // fractions. "0 255 0 255 0 0" passes and gives N = 256.
  if (!extent || extent->size() != 6 || (*extent)[0] != 0 || (*extent)[2] != 0 || (*extent)[1] != (*extent)[3] ||
      (*extent)[4] != 0 || (*extent)[5] != 0 || !((*extent)[1] >= 0 && (*extent)[1] < 65536) ||
      (*extent)[1] != static_cast<double>(static_cast<int>((*extent)[1]))) {
    return fail("its extent is not a square grid \"0 N-1 0 N-1 0 0\"");
  }
  if (!origin || origin->size() != 3 || !spacing || spacing->size() != 3)
    return fail("its origin or spacing is not 3 numbers");
  // Written as not above 0 so that NaN is refused as well.
  if (!((*spacing)[0] > 0) || (*spacing)[0] != (*spacing)[1])
    return fail("its spacing is not the same above 0 along x and y");

  // The field is filled from here on, so a later failure can leave it partly written; use it only
  // when the result is true.
  field.n = static_cast<int>((*extent)[1]) + 1;
  field.spacingMm = (*spacing)[0];
  field.originXMm = (*origin)[0];
  field.originYMm = (*origin)[1];
  const auto n = static_cast<std::size_t>(field.n);
  // Eight bytes a point, computed in 64 bits: N = 256 gives 524288.
  const std::uint64_t arrayBytes = static_cast<std::uint64_t>(n) * n * 2 * sizeof(float);

  // Arrays are found by name, so their order and any others among them do not matter.
  for (const char* name : {"EX", "EY"}) {
    std::size_t at = xml.find("<DataArray");
    while (at != std::string::npos && Attribute(xml, at, "Name") != name) at = xml.find("<DataArray", at + 1);
    if (at == std::string::npos) return fail(std::string("no ") + name + " array");
    if (Attribute(xml, at, "type") != "Float32" || Attribute(xml, at, "NumberOfComponents") != "2" ||
        Attribute(xml, at, "format") != "appended") {
      return fail(std::string("the ") + name + " array is not appended Float32 pairs");
    }
    const std::optional<std::string> offsetText = Attribute(xml, at, "offset");
    const std::optional<double> offset = offsetText ? StrictNumber(*offsetText) : std::nullopt;
    // Bounding the offset by the file size keeps the cast and the sum below in range.
    if (!offset || !(*offset >= 0) || *offset > static_cast<double>(bytes.size())) {
      return fail(std::string("the ") + name + " array has no offset in the file");
    }
    const std::size_t start = base + static_cast<std::size_t>(*offset);
    // The order matters: the 8-byte count is read only once it is known to lie in the file. It
    // must equal the size the extent implies.
    if (start + 8 > bytes.size() || LittleEndianAt(bytes, start, 8) != arrayBytes ||
        start + 8 + arrayBytes > bytes.size()) {
      return fail(std::string("the ") + name + " array does not hold " + std::to_string(n) + " x " + std::to_string(n) +
                  " pairs");
    }
    std::vector<std::complex<double>>& values = name[1] == 'X' ? field.ex : field.ey;
    // Allocated only after the file is known to hold that many bytes, so a large extent alone
    // claims no memory.
    values.assign(n * n, {});
    // x = i runs fastest in the file; the grid keeps (i, j) at i * N + j.
    std::size_t p = start + 8;
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i, p += 8) {
        const float re = std::bit_cast<float>(static_cast<std::uint32_t>(LittleEndianAt(bytes, p, 4)));
        const float im = std::bit_cast<float>(static_cast<std::uint32_t>(LittleEndianAt(bytes, p + 4, 4)));
        // With N = 3, the file's second pair is (1, 0) and lands at index 3; its fourth is (0, 1)
        // and lands at index 1.
        values[i * n + j] = {re, im};
      }
    }
  }
  return true;
}

}  // namespace tavora
