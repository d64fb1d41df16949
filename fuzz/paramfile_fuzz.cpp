// Fuzz target for the parameter-file reader. Whatever the bytes, the reader must neither
// crash nor look outside its input (libFuzzer hands over a heap copy of exactly `size`
// bytes, so AddressSanitizer catches a read past the end), a rejected file must say why,
// and a file that is accepted must survive a save: written again and read back, it gives
// the same items.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/numtext.h"
#include "paramfile/paramfile.h"

namespace {

using tavora::kItemCount;
using tavora::ParameterFileItems;
using tavora::Value;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "paramfile_fuzz: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Whether every number item's written form reads back as a number. It does not for values
// whose 15-digit form lies beyond the double range (within 1e-15 of the largest double):
// such a line is rejected on reading, which is no fault of the reader.
bool NumbersReadBack(const ParameterFileItems& file) {
  for (const Value& item : file.asItCame) {
    if (item.IsNumber() && !tavora::StrictNumber(tavora::ShortNumberText(item.Number()))) return false;
  }
  return true;
}

void CheckConsistent(const ParameterFileItems& file) {
  Check(std::isfinite(file.distance), "distance is not finite");
  for (const Value& item : file.asItCame) {
    Check(!item.IsUnset(), "an item came back unset");
    if (item.IsNumber()) Check(std::isfinite(item.Number()), "a number item is not finite");
  }
  const Value& eigen = file.asItCame[tavora::kEigenValueUmn];
  if (eigen.IsText()) Check(file.eigenValueText == eigen.Text(), "eigenvalue text differs from the quoted item");
  const Value& distance = file.asItCame[tavora::kDistance];
  if (distance.IsNumber()) Check(file.distance == distance.Number(), "distance differs from its item");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<ParameterFileItems> file = tavora::ParseParameterFile(content, &why);
  if (!file) {
    Check(!why.empty(), "a rejected file gives no reason");
    return 0;
  }
  CheckConsistent(*file);

  // A quoted item runs to the next double quote, so no text read can hold one: whatever
  // was read can be written again.
  Check(!tavora::FirstUnwritableItem(file->asItCame), "an item read from a file cannot be written");
  if (!NumbersReadBack(*file)) return 0;

  // Numbers may lose digits beyond the 15th on the first save; from then on the line is a
  // fixed point: read back, the items are the same, and written again, the same line.
  const std::string line = tavora::FormatParameterLine(file->asItCame);
  const std::optional<ParameterFileItems> again = tavora::ParseParameterFile(line, &why);
  if (!again) Fail(("a written line does not read back: " + why).c_str());
  CheckConsistent(*again);
  for (int i = 0; i < kItemCount; ++i) {
    const Value& before = file->asItCame[static_cast<std::size_t>(i)];
    const Value& after = again->asItCame[static_cast<std::size_t>(i)];
    Check(before.IsText() == after.IsText(), "an item changed its kind on the way back");
    if (before.IsText()) Check(before.Text() == after.Text(), "a text item changed on the way back");
  }
  Check(tavora::FormatParameterLine(again->asItCame) == line, "the written line is not stable");
  return 0;
}
