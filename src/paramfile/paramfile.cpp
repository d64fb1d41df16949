#include "paramfile/paramfile.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "common/numtext.h"
#include "common/rounding.h"

namespace tavora {
namespace {

constexpr char kQuote = '"';

// Blanks around an item are spaces: a tab belongs to the item, and so makes a number item
// unreadable, as it does in a strictly read box.
bool IsBlank(char c) { return c == ' '; }
bool IsLineEndChar(char c) { return c == '\r' || c == '\n'; }
bool IsSeparatorChar(char c) { return c == ',' || IsLineEndChar(c); }

// One item as it stands in the file: the text between the quotes of a quoted item, or the
// characters of an unquoted item with the blanks around it removed.
struct RawItem {
  bool quoted = false;
  std::string_view text;
};

// Walks the items of a parameter file. Items are separated by a comma or a line end (CR LF,
// a lone CR or a lone LF); blanks and line ends before an item are skipped, so a line split
// over several lines, blank lines included, reads like the one-line form. Every access is
// bounded by the view: nothing outside it is ever looked at.
class ItemReader {
 public:
  enum class Outcome { kItem, kEndOfInput, kUnclosedQuote };

  explicit ItemReader(std::string_view content) : s_(content) {}

  Outcome Next(RawItem& item) {
    // The rest of the previous item, up to and including its separator, is passed over
    // only when another item is wanted: whatever follows the last wanted item stays unread.
    if (afterItem_) SkipPastSeparator();
    afterItem_ = true;
    while (pos_ < s_.size() && (IsBlank(s_[pos_]) || IsLineEndChar(s_[pos_]))) ++pos_;
    if (pos_ == s_.size()) return Outcome::kEndOfInput;

    if (s_[pos_] == kQuote) {
      // A quoted item runs to the next double quote: commas and line ends inside belong to
      // the text, since the format has no escape.
      const std::size_t close = s_.find(kQuote, pos_ + 1);
      if (close == std::string_view::npos) return Outcome::kUnclosedQuote;
      item.quoted = true;
      item.text = s_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return Outcome::kItem;
    }

    std::size_t end = pos_;
    while (end < s_.size() && !IsSeparatorChar(s_[end])) ++end;
    std::size_t last = end;
    while (last > pos_ && IsBlank(s_[last - 1])) --last;
    item.quoted = false;
    item.text = s_.substr(pos_, last - pos_);
    pos_ = end;
    return Outcome::kItem;
  }

 private:
  // Skips anything up to the next separator (text after a closing quote included) and the
  // separator itself, CR LF counting as one.
  void SkipPastSeparator() {
    while (pos_ < s_.size() && !IsSeparatorChar(s_[pos_])) ++pos_;
    if (pos_ == s_.size()) return;
    if (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  bool afterItem_ = false;
};

// An item read as a number: an unquoted item's number, or a quoted text that reads as a
// number in the strict sense (the whole text, blanks at either end allowed).
std::optional<double> NumberOf(const Value& item) {
  if (item.IsNumber()) return item.Number();
  return StrictNumber(item.Text());
}

void Reject(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
}

std::string ItemLabel(int index) { return "item " + std::to_string(index + 1); }

}  // namespace

std::string ComposeBaseName(std::string_view polarization, double m, double n, std::string_view subName) {
  std::string base(polarization);
  base += ShortNumberText(m);
  base += ShortNumberText(n);
  base += subName;
  return base;
}

namespace {

// The simple lower-case letter of a capital in the ranges the file names cover; c itself
// for any other character.
char32_t LowerCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  // Latin-1 Supplement: À .. Þ but the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // Latin Extended-A: pairs of capital and small letter, with three exceptions.
  if (c == 0x130) return U'i';  // İ, I with dot above
  if (c == 0x178) return 0xFF;  // Ÿ
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? c + 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
  // Greek: the accented capitals, then Α .. Ω (U+03A2 is no letter).
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  // The letter pairs Ϙ .. ϯ of the Greek block.
  if (c >= 0x3D8 && c <= 0x3EF) return (c % 2 == 0) ? c + 1 : c;
  // Cyrillic: Ѐ .. Џ, А .. Я, then pairs of capital and small letter.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c == 0x4C0) return 0x4CF;  // Ӏ, palochka
  if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? c + 1 : c;
  return c;
}

// The UTF-8 sequence of c (below U+0800: every letter LowerCase gives).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string ParameterFileName(std::string_view base) {
  std::string name;
  name.reserve(base.size() + 4);
  // Every letter LowerCase changes lies below U+0800: one or two bytes in UTF-8, and its small
  // letter as many. Anything else, longer sequences and stray bytes included, is copied.
  for (std::size_t k = 0; k < base.size();) {
    const auto b0 = static_cast<unsigned char>(base[k]);
    if (b0 < 0x80) {
      AppendUtf8(name, LowerCase(b0));
      ++k;
      continue;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && k + 1 < base.size()) {
      const auto b1 = static_cast<unsigned char>(base[k + 1]);
      if ((b1 & 0xC0) == 0x80) {
        AppendUtf8(name, LowerCase((static_cast<char32_t>(b0 & 0x1F) << 6) | (b1 & 0x3F)));
        k += 2;
        continue;
      }
    }
    name.push_back(base[k]);
    ++k;
  }
  name += ".pfc";
  return name;
}

std::string FormatParameterLine(const std::array<Value, kItemCount>& items) {
  std::string line;
  line.reserve(256);
  for (int i = 0; i < kItemCount; ++i) {
    const Value& item = items[static_cast<std::size_t>(i)];
    if (i > 0) line.push_back(',');
    if (item.IsNumber()) {
      // Exact, so that the file's run is the run it was saved from: a value with more than
      // 15 significant digits (a script's 0.1 * 3) keeps the digits that make it that value.
      line += ExactNumberText(item.Number());
    } else {
      // A text as it stands, and an unset member as the empty text.
      line.push_back(kQuote);
      line += item.Text();
      line.push_back(kQuote);
    }
  }
  line += "\r\n";
  return line;
}

std::optional<ParameterItem> FirstUnwritableItem(const std::array<Value, kItemCount>& items) {
  for (int i = 0; i < kItemCount; ++i) {
    const Value& item = items[static_cast<std::size_t>(i)];
    // A double quote would end the quoted text early: the format has no escape for it.
    if (item.IsText() && item.Text().find(kQuote) != std::string::npos) return static_cast<ParameterItem>(i);
    // An infinity or NaN (a box holding 1e999) has no number item that reads back.
    if (item.IsNumber() && !std::isfinite(item.Number())) return static_cast<ParameterItem>(i);
  }
  return std::nullopt;
}

std::optional<ParameterFileItems> ParseParameterFile(std::string_view content, std::string* why) {
  ParameterFileItems result;
  ItemReader reader(content);
  for (int i = 0; i < kItemCount; ++i) {
    RawItem raw;
    switch (reader.Next(raw)) {
      case ItemReader::Outcome::kItem:
        break;
      case ItemReader::Outcome::kEndOfInput:
        Reject(why, "fewer than 13 items");
        return std::nullopt;
      case ItemReader::Outcome::kUnclosedQuote:
        Reject(why, ItemLabel(i) + " has no closing double quote");
        return std::nullopt;
    }
    Value& item = result.asItCame[static_cast<std::size_t>(i)];
    if (i == kDistance && raw.quoted) {
      // The distance's holder is a number, which a quoted item (even "0") cannot fill.
      Reject(why, "item 13 (distance) is not a number");
      return std::nullopt;
    }
    if (!raw.quoted && i == kPolarization && raw.text.find('"') != std::string_view::npos) {
      // The line has no escape for a double quote, so such a text could never be saved again.
      Reject(why, "item 2 (polarization) holds a double quote");
      return std::nullopt;
    }
    if (raw.quoted || i == kPolarization) {
      // The polarization's holder is a text: an unquoted OTE is the text "OTE", an empty
      // item the empty text.
      item = std::string(raw.text);
    } else if (raw.text.empty()) {
      item = 0.0;  // an empty unquoted item, as between two commas, reads as 0
    } else if (std::optional<double> number = StrictNumber(raw.text)) {
      item = *number;
    } else {
      Reject(why, ItemLabel(i) + " is neither a quoted text nor a number");
      return std::nullopt;
    }
    if (i == kEigenValueUmn) result.eigenValueText = std::string(raw.text);
  }

  // The radial mode number is held as a 16-bit whole number.
  const std::optional<double> radial = NumberOf(result.asItCame[kRadialModeNumber]);
  if (!radial) {
    Reject(why, "item 4 (radial mode number) is not a number");
    return std::nullopt;
  }
  const std::optional<int> rounded = RoundToInt16HalfEven(*radial);
  if (!rounded) {
    Reject(why, "radial mode number out of range");
    return std::nullopt;
  }
  result.radialModeNumber = static_cast<std::int16_t>(*rounded);

  const std::optional<double> distance = NumberOf(result.asItCame[kDistance]);
  if (!distance) {
    Reject(why, "item 13 (distance) is not a number");
    return std::nullopt;
  }
  result.distance = *distance;
  return result;
}

}  // namespace tavora
