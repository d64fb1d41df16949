/*
 * Formats values through WriteSingleItem and parses item text back to a float.
 */
#include "fieldmap/singletext.h"

#include <charconv>

namespace tavora::fieldmap::singletext {

char* WriteOutside(char* out, float v) { return WriteSingleItem(out, v); }

char* WriteOutside(char* out, float v, float& readsAs) {
  char* const end = WriteSingleItem(out, v);
  readsAs = ReadItem(out, end);
  return end;
}

float ReadItem(const char* first, const char* last) {
  float v = 0;
  // On failure from_chars leaves v unmodified, so the result is then 0.
  std::from_chars(first, last, v);
  return v;
}

}  // namespace tavora::fieldmap::singletext
