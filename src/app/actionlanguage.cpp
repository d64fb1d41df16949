/*
 * Parses session scripts into Action values and writes commands back as script lines. ParseActions
 * cuts the script into numbered lines and gives those that hold an action to ParseLine, which goes
 * by the verb and checks the arguments; the first bad line ends the parse, and its failure is
 * returned in place of the list. Verbs that ParseLine does not spell out need both a registry row
 * and a row of kAnswers, which keeps the parser of the arguments beside their writer. CommandLine
 * uses that writer, and EscapeActionText and UnescapeActionText are the matching pair for free
 * text.
 */
#include "app/actionlanguage.h"

#include <charconv>

namespace tavora {
namespace {

// The boxes a user types into; the labels only show results.
constexpr Control kEditableBoxes[] = {
    Control::cboPolarization,     Control::txtAzimuthalModeNumber,
    Control::txtRadialModeNumber, Control::txtEigenValueUmn,
    Control::txtSubName,          Control::txtOpenNewFile,
    Control::txtFrequency,        Control::txtRealWGDiameter,
    Control::txtWGCenterX,        Control::txtPhase,
    Control::txtScreenSize,       Control::txtWGRadius,
    Control::txtWGCenterY,        Control::txtDistance,
};

// Searches the editable boxes alone, so the name of a label fails although ControlName knows it.
// The match is exact, case included.
std::optional<Control> EditableBox(std::string_view name) {
  for (Control c : kEditableBoxes) {
    if (name == ControlName(c)) return c;
  }
  return std::nullopt;
}

// Steps from sequence to sequence; a length of at least 1 makes the loop end. An empty text
// passes.
bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The code points of a text that is UTF-8: its bytes that start one.
std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  // A continuation byte has the bits 10xxxxxx and adds 0, any other byte adds 1: C3 A9 is two
  // bytes and counts as one code point.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  return count;
}

// Takes digits only, so a sign, a blank or an empty text gives nullopt. At most four of them keeps
// the value within 9999, which is why the result of from_chars needs no check. "007" gives 7,
// "10000" is refused.
std::optional<int> WholeNumber(std::string_view text) {
  int v = 0;
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

using Parsed = std::variant<Action, std::string>;

// The arguments of a dialog's answer: its registry row names the verb, the grammar of what
// follows it is here, beside the writing of it.
Parsed ExportArguments(std::string_view rest, Action a) {
  // The list, then the rotating mode when one was chosen; a list holds no blank.
  const std::size_t end = rest.find(' ');
  // Without a blank, end is npos and the list is the whole of rest.
  const std::string_view list = rest.substr(0, end);
  std::string error;
  const std::optional<ExportFormats> formats = ParseExportFormats(list, error);
  if (!formats) return "export: " + error;
  a.args.formats = *formats;
  if (end != std::string_view::npos) {
    const std::string_view word = rest.substr(end + 1);
    a.args.rotation = ParseRotation(word);
    if (!a.args.rotation) return "export: the rotating mode is co or counter, not '" + std::string(word) + "'";
  }
  a.kind = Action::Kind::Export;
  return a;
}

// Writes the formats in the order of the table, not in the order a script named them. The index of
// a table row is also the number that Has takes, so the two must stay in step.
std::string ExportArgumentsText(const CommandArgs& args) {
  std::string list;
  const auto table = ExportFormatTable();
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (!args.formats.Has(row)) continue;
    if (!list.empty()) list += ",";
    list += table[row].name;
  }
  // The single blank before the mode is the one ExportArguments splits at.
  return list + (args.rotation ? std::string(" ") + RotationName(*args.rotation) : std::string());
}

Parsed ChartArguments(std::string_view rest, Action a) {
  const std::size_t b1 = rest.find(' ');
  // For "TE 1 12" b1 is 2 and b2 is 4, so m is read from "1" and n from "12". With no first blank
  // b2 is npos as well, and the search from b1 + 1 is skipped.
  const std::size_t b2 = b1 == std::string_view::npos ? b1 : rest.find(' ', b1 + 1);
  const std::string_view family = rest.substr(0, b1);
  // With no second blank the count is far larger than the text and substr stops at the end; the
  // line is still refused, because n is then empty.
  const std::optional<int> m =
      b1 == std::string_view::npos ? std::nullopt : WholeNumber(rest.substr(b1 + 1, b2 - b1 - 1));
  // Takes all that follows the second blank, so a fourth word fails: a blank is not a digit.
  const std::optional<int> n = b2 == std::string_view::npos ? std::nullopt : WholeNumber(rest.substr(b2 + 1));
  if ((family != "TE" && family != "TM") || !m || !n) return std::string("chart takes TE or TM and two whole numbers");
  a.kind = Action::Kind::Chart;
  a.args.family = family == "TE" ? ModeFamily::TE : ModeFamily::TM;
  a.args.m = *m;
  a.args.n = *n;
  return a;
}

std::string ChartArgumentsText(const CommandArgs& args) {
  return std::string(args.family == ModeFamily::TE ? "TE " : "TM ") + std::to_string(args.m) + " " +
         std::to_string(args.n);
}

// Ties the two directions of one verb together: what write gives must be what parse accepts. A new
// answer needs its row here and in the command registry, or ParseLine calls it unknown.
struct AnswerGrammar {
  std::string_view verb;
  Parsed (*parse)(std::string_view rest, Action a);
  std::string (*write)(const CommandArgs& args);
};
constexpr AnswerGrammar kAnswers[] = {
    {"export", ExportArguments, ExportArgumentsText},
    {"chart", ChartArguments, ChartArgumentsText},
};

// The pointer leads into a constant table and stays valid; it is null for a verb without a row.
const AnswerGrammar* GrammarOf(std::string_view verb) {
  for (const AnswerGrammar& g : kAnswers) {
    if (g.verb == verb) return &g;
  }
  return nullptr;
}

// click, menu, toolbar: a row of the registry by the name of its place.
Parsed Place(Action a, Action::Kind kind, const Command* row, std::string_view what, std::string_view name) {
  // The caller has already looked the row up; null means the name is unknown, and what says which
  // sort of name it was.
  if (!row) return "no " + std::string(what) + " '" + std::string(name) + "'";
  a.kind = kind;
  a.command = row;
  // CommandLine chooses the verb it writes by this place. A kind other than Click or Menu becomes
  // Toolbar, so only those three may be passed in.
  a.args.from = kind == Action::Kind::Click  ? CommandPlace::Button
                : kind == Action::Kind::Menu ? CommandPlace::Menu
                                             : CommandPlace::Toolbar;
  return a;
}

// One line without its end; the action, or the reason it is none.
Parsed ParseLine(std::string_view line) {
  // Checked before anything else, since CodePointCount here and the prefix typing of the player
  // both need valid UTF-8. The escapes add only ASCII characters and cannot spoil it later.
  if (!IsUtf8(line)) return std::string("the line is not UTF-8");
  const std::size_t blank = line.find(' ');
  const std::string_view verb = line.substr(0, blank);
  // rest is empty for a bare verb and for a verb with one blank after it; where the difference
  // matters, blank is tested instead.
  const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  Action a;
  if (verb == "type" || verb == "set") {
    a.kind = verb == "type" ? Action::Kind::Type : Action::Kind::Set;
    const std::size_t end = rest.find(' ');
    const std::string_view name = rest.substr(0, end);
    const std::optional<Control> box = EditableBox(name);
    if (!box) return "no box '" + std::string(name) + "' to type into";
    a.box = *box;
    std::string error;
    // Only the one blank after the name is dropped, so further blanks belong to the text. No blank
    // at all means an empty text.
    std::optional<std::string> text =
        UnescapeActionText(end == std::string_view::npos ? std::string_view() : rest.substr(end + 1), error);
    if (!text) return error;
    // Checked before any key is typed: typing is one change per prefix, so its work grows as
    // the square of the length.
    if (const std::size_t length = CodePointCount(*text); length > kMaxBoxText) {
      return "the text for " + std::string(name) + " is " + std::to_string(length) +
             " characters long; a box of the window holds at most " + std::to_string(kMaxBoxText);
    }
    a.text = std::move(*text);
    return a;
  }
  if (verb == "pick") {
    const std::optional<int> index = WholeNumber(rest);
    // WholeNumber gives no negative value, so the upper bound is the only one to test.
    if (!index || *index > 3)
      return "pick takes an entry of the polarization list, 0 to 3, not '" + std::string(rest) + "'";
    a.kind = Action::Kind::Pick;
    a.index = *index;
    return a;
  }
  if (verb == "click") return Place(std::move(a), Action::Kind::Click, FindButton(rest), "button", rest);
  if (verb == "menu") return Place(std::move(a), Action::Kind::Menu, FindMenuItem(rest), "menu item", rest);
  if (verb == "toolbar")
    return Place(std::move(a), Action::Kind::Toolbar, FindToolbarKey(rest), "toolbar button", rest);
  if (verb == "dblclick") {
    if (rest != "Picture1") return "only Picture1 takes a double-click, not '" + std::string(rest) + "'";
    a.kind = Action::Kind::DoubleClick;
    return a;
  }
  if (verb == "dialog") {
    if (rest.empty()) return std::string("dialog takes a path or cancel");
    a.kind = Action::Kind::Dialog;
    // Compared before the escapes are read, so only the bare word cancels; "./cancel" is a path.
    a.cancel = rest == "cancel";
    std::string error;
    std::optional<std::string> path = UnescapeActionText(rest, error);
    if (!path) return error;
    a.text = std::move(*path);
    return a;
  }
  if (verb == "dump") {
    // Tests blank and not rest, so that "dump" with a trailing blank is refused too.
    if (blank != std::string_view::npos) return std::string(verb) + " takes no argument";
    a.kind = Action::Kind::Dump;
    return a;
  }
  // The registry row says what runs, the grammar how the arguments read; a verb that lacks either
  // is unknown.
  const Command* answer = FindAnswer(verb);
  const AnswerGrammar* grammar = GrammarOf(verb);
  if (!answer || !grammar) return "unknown action '" + std::string(verb) + "'";
  a.command = answer;
  // Set before the parser is called, which takes this action and adds its own arguments.
  a.args.from = CommandPlace::Answer;
  return grammar->parse(rest, std::move(a));
}

}  // namespace

// Needs at < text.size(), because the first byte is read before any length check.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(at);
  std::size_t length = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if (b < 0x80) return 1;
  // The lead byte gives the length, the first bits of the code point and the smallest code point
  // that needs this length.
  if ((b & 0xE0) == 0xC0)
    length = 2, min = 0x80, cp = b & 0x1Fu;
  else if ((b & 0xF0) == 0xE0)
    length = 3, min = 0x800, cp = b & 0x0Fu;
  else if ((b & 0xF8) == 0xF0)
    length = 4, min = 0x10000, cp = b & 0x07u;
  else
    return 0;
  // Must come before the loop, which reads up to the last byte of the sequence.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    // Each further byte brings six bits: E2 82 AC goes from 2 to 130 to 8364, which is U+20AC.
    cp = (cp << 6) | (byte(at + k) & 0x3Fu);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. F4 90 80 80 gives 0x110000
  // and is past the last code point.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

std::string CommandLine(const Command& command, const CommandArgs& args) {
  switch (args.from) {
    case CommandPlace::Menu:
      return "menu " + std::string(command.menu.name);
    case CommandPlace::Button:
      return "click " + std::string(command.button.name);
    case CommandPlace::Toolbar:
      return "toolbar " + std::string(command.toolbar.key);
    case CommandPlace::Answer:
      break;
  }
  const AnswerGrammar* grammar = GrammarOf(command.answer.verb);
  return std::string(command.answer.verb) + " " + (grammar ? grammar->write(args) : std::string());
}

// Works byte by byte, which is sound for UTF-8, as the bytes of a longer sequence are 0x80 or
// above and match no case. A line feed would split the line in ParseActions, and a carriage return
// at its end would be stripped.
std::string EscapeActionText(std::string_view text) {
  std::string written;
  for (char c : text) {
    switch (c) {
      case '\\':
        written += "\\\\";
        break;
      case '\t':
        written += "\\t";
        break;
      case '\n':
        written += "\\n";
        break;
      case '\r':
        written += "\\r";
        break;
      default:
        written += c;
    }
  }
  return written;
}

// Fills error only when it returns nullopt; otherwise error is left as it was.
std::optional<std::string> UnescapeActionText(std::string_view written, std::string& error) {
  std::string text;
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (written[k] != '\\') {
      text += written[k];
      continue;
    }
    const char next = k + 1 < written.size() ? written[k + 1] : '\0';
    switch (next) {
      case '\\':
        text += '\\';
        break;
      case 't':
        text += '\t';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        error = next == '\0' ? "a lone \\ ends the text" : std::string("unknown escape \\") + next;
        return std::nullopt;
    }
    // Skips the escaped character, so that a doubled backslash followed by t reads as a backslash
    // and a t, not as a tab.
    ++k;
  }
  return text;
}

// Comments and empty lines are counted too, so that the number is the one an editor shows. An
// empty script gives an empty list.
std::variant<std::vector<Action>, Failure> ParseActions(std::string_view script, std::string_view scriptName) {
  std::vector<Action> actions;
  int number = 0;
  for (std::size_t start = 0; start < script.size();) {
    std::size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(start, end - start);
    // After a last line without a line feed, start is size + 1 and the loop ends; a final line
    // feed adds no empty line.
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a CR LF line end
    if (line.empty() || line.front() == '#') continue;
    Parsed parsed = ParseLine(line);
    if (std::string* error = std::get_if<std::string>(&parsed)) {
      const std::string place = scriptName.empty() ? "line " + std::to_string(number)
                                                   : std::string(scriptName) + ":" + std::to_string(number);
      return InputFailure(place, std::move(*error));
    }
    Action& a = std::get<Action>(parsed);
    a.line = number;
    actions.push_back(std::move(a));
  }
  return actions;
}

}  // namespace tavora
