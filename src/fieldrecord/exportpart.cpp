/*
 * Lays the parts' bytes into one string at their offsets, and lists a record's components in its
 * own order.
 */
#include "fieldrecord/exportpart.h"

namespace tavora {

std::string AssembledContent(const std::vector<ExportPart>& parts) {
  std::string text;
  for (const ExportPart& part : parts) {
    std::uint64_t at = part.offset;
    ChunkedOutput out([&](std::string_view s) {
      // Parts may come in any order: the string grows only when needed, and a gap reads as zero
      // bytes until filled.
      if (text.size() < at + s.size()) text.resize(at + s.size());
      text.replace(at, s.size(), s);
      at += s.size();
      return true;
    });
    part.write(out);
  }
  return text;
}

std::vector<Component> ComponentsOf(const FieldRunRecord& record) {
  std::vector<Component> components;
  for (const FieldComponentGrid& grid : record.components) components.push_back(grid.component);
  return components;
}

}  // namespace tavora
