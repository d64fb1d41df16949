#include "paramfile/paramfile.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "common/numtext.h"
#include "common/rounding.h"

namespace tavora {
namespace {

constexpr char kQuote = '"';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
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

std::string ParameterFileName(std::string_view base) {
  std::string name(base);
  // ASCII letters only: bytes of other characters (UTF-8 sequences included) stay as they
  // are, whatever the process locale.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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
      char buffer[kNumberItemMax];
      line.append(buffer, WriteDoubleItem(buffer, item.Number()));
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
    if (raw.quoted) {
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
