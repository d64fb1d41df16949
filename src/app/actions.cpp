/*
 * Reads scripts of user actions, plays them on a MainFormModel, prints the model's state as JSON
 * and records a session as such a script. ParseActions turns the text into checked Action values,
 * and ActionPlayer::Run plays them one by one, while the model calls back into the player for
 * dialogs, written files, help and quitting. Dump hands the model and the collected extras_ to
 * StateJson. Play relies on the checks of ParseLine, since it looks names and format lists up
 * again without testing the result. ActionRecorder writes the grammar that ParseLine reads, so the
 * two must change together.
 */
#include "app/actions.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <new>
#include <ostream>

#include "app/modepick.h"
#include "fieldview/exports.h"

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

// A button of the window and the command it runs (nothing for one outside the model).
struct Command {
  std::string_view name;
  // A lambda without captures converts to this plain pointer, which lets the tables be constexpr.
  // The player tests it for null before the call.
  void (*run)(MainFormModel& model);
};

// A row does two things: it makes the name valid in a click line and says what the player calls. A
// null entry is accepted and plays as nothing.
constexpr Command kButtons[] = {
    {"cmdFindUmn", [](MainFormModel& m) { m.RefreshEigenValue(); }},
    {"cmdLambdacg", [](MainFormModel& m) { m.ComputeWavelengths(); }},
    {"cmdCal", [](MainFormModel& m) { m.RunCalculation(); }},
    {"cmdMakeFileName", [](MainFormModel& m) { m.ComposeParameterFileName(); }},
    {"Command1", nullptr},  // About's OK: the About window goes
};

// Items that do the same work as a button call the same model method: miCalc and cmdCal both end
// in RunCalculation. The names are matched exactly, so their odd capitals are part of the
// language.
constexpr Command kMenuItems[] = {
    {"miNewFile", [](MainFormModel& m) { m.ClearInputs(); }},
    {"miOpenFIle", [](MainFormModel& m) { m.ReadParameterFile(OpenFrom::Menu); }},
    {"miSave", [](MainFormModel& m) { m.AutoSave(); }},
    {"miSaveAs", [](MainFormModel& m) { m.SaveAs(); }},
    {"miQuit", [](MainFormModel& m) { m.Quit(); }},
    {"miFindUmn", [](MainFormModel& m) { m.RefreshEigenValue(); }},
    {"miCalc", [](MainFormModel& m) { m.RunCalculation(); }},
    {"miModeChart", nullptr},  // the chart opens; a pick in it is its own action
    {"miPreview", nullptr},
    {"miExport", nullptr},  // the dialog opens; its OK is the export action
    {"miContents", [](MainFormModel& m) { m.OpenHelp(); }},
    {"miAbout", [](MainFormModel& m) { m.ShowAbout(); }},
};

// Serves both tables, whose array types differ in length. The pointer leads into a constant table
// and stays valid; null means that no row has the name.
template <typename Table>
const Command* Find(const Table& table, std::string_view name) {
  for (const Command& c : table) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Turns the name in a script into a Control by comparing it with ControlName, so the script's
// names follow that function. Labels are not in the list and give nullopt.
std::optional<Control> EditableBox(std::string_view name) {
  for (Control c : kEditableBoxes) {
    if (name == ControlName(c)) return c;
  }
  return std::nullopt;
}

bool IsToolbarKey(std::string_view key) {
  // Without this, a bare "toolbar" would match a slot whose key is empty, if the toolbar has one.
  if (key.empty()) return false;
  for (const ToolbarSlot& s : ToolbarSlots()) {
    if (key == s.key) return true;
  }
  return false;
}

// The length of the UTF-8 sequence that starts text[at], or 0 when it is none.
std::size_t CodePointLength(std::string_view text, std::size_t at) {
  // Reads as unsigned, since a plain char may be signed and the mask tests below expect 0 to 255.
  // at must be less than text.size().
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(at);
  std::size_t length = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if (b < 0x80) return 1;
  // The high bits of the lead byte tell the length and the rest start the code point: C3 gives
  // length 2 and cp 3. A continuation byte or F8 and above matches no mask and gives 0.
  if ((b & 0xE0) == 0xC0)
    length = 2, min = 0x80, cp = b & 0x1Fu;
  else if ((b & 0xF0) == 0xE0)
    length = 3, min = 0x800, cp = b & 0x0Fu;
  else if ((b & 0xF8) == 0xF0)
    length = 4, min = 0x10000, cp = b & 0x07u;
  else
    return 0;
  // Keeps byte(at + k) inside the text for a sequence that is cut short at the end.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    // Appends six bits a byte: for C3 A9, 3 becomes 3 * 64 + 41 = 233, which is U+00E9.
    cp = (cp << 6) | (byte(at + k) & 0x3Fu);
  }
  // E0 80 AF decodes to 0x2F, below the 0x800 that three bytes need, and ED A0 80 to the surrogate
  // 0xD800; both have well-formed bytes and are refused only here.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// at ends exactly at the size of the text, because CodePointLength accepts no sequence that runs
// past it.
bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CodePointLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The code points of a text that is UTF-8: its bytes that start one.
std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  // The comparison adds 0 or 1. The count is right only for text that has passed IsUtf8, which
  // ParseLine checks first.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  return count;
}

// The limit of four characters counts leading zeros: "0012" gives 12, "00012" is refused. It also
// means that the conversion cannot overflow.
std::optional<int> WholeNumber(std::string_view text) {
  int v = 0;
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// Without a format, to_chars writes the shortest text that reads back as the same double, whatever
// the locale: 0.1 gives "0.1". Such a text has at most 24 characters, so the buffer is large
// enough and the error code needs no test. It sets no end mark, hence the length from r.ptr.
std::string NumberText(double v) {
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Gives two hex digits a channel, so 255, 0, 16 becomes "#ff0010". Seven characters and the end
// mark fill the buffer exactly, which holds for channels up to 255.
std::string ColourText(Rgb c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

// One line without its end; the action, or the reason it is none.
std::variant<Action, std::string> ParseLine(std::string_view line) {
  if (!IsUtf8(line)) return std::string("the line is not UTF-8");
  const std::size_t blank = line.find(' ');
  const std::string_view verb = line.substr(0, blank);
  const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  Action a;
  // Tests blank and not rest, so that a trailing blank is refused as an argument too. It captures
  // a by reference and returns a copy of it.
  const auto noArgument = [&](Action::Kind kind) -> std::variant<Action, std::string> {
    if (blank != std::string_view::npos) return std::string(verb) + " takes no argument";
    a.kind = kind;
    return a;
  };
  if (verb == "type" || verb == "set") {
    a.kind = verb == "type" ? Action::Kind::Type : Action::Kind::Set;
    const std::size_t end = rest.find(' ');
    const std::string_view name = rest.substr(0, end);
    const std::optional<Control> box = EditableBox(name);
    if (!box) return "no box '" + std::string(name) + "' to type into";
    a.box = *box;
    std::string error;
    // A missing text and an empty one both give "", which clears the box. Blanks after the first
    // one are part of the text.
    std::optional<std::string> text =
        UnescapeActionText(end == std::string_view::npos ? std::string_view() : rest.substr(end + 1), error);
    if (!text) return error;
    // Checked before any key is typed: typing is one change per prefix, so its work grows as
    // the square of the length.
    if (const std::size_t length = CodePointCount(*text); length > kMaxBoxText) {
      return "the text for " + std::string(name) + " is " + std::to_string(length) +
             " characters long; a box of the window holds at most " + std::to_string(kMaxBoxText);
    }
    // The text is stored with its escapes already read, so the player passes it on as it is.
    a.text = std::move(*text);
    return a;
  }
  if (verb == "pick") {
    const std::optional<int> index = WholeNumber(rest);
    // The upper bound is enough: a minus sign already fails in WholeNumber.
    if (!index || *index > 3)
      return "pick takes an entry of the polarization list, 0 to 3, not '" + std::string(rest) + "'";
    a.kind = Action::Kind::Pick;
    a.index = *index;
    return a;
  }
  if (verb == "click") {
    // The row is only tested for here. The action keeps the name in text, and Perform searches the
    // same table again.
    if (!Find(kButtons, rest)) return "no button '" + std::string(rest) + "'";
    a.kind = Action::Kind::Click;
    a.text = rest;
    return a;
  }
  if (verb == "menu") {
    if (!Find(kMenuItems, rest)) return "no menu item '" + std::string(rest) + "'";
    a.kind = Action::Kind::Menu;
    a.text = rest;
    return a;
  }
  if (verb == "toolbar") {
    // The key is checked against the slots of the toolbar, then passed to the model as text.
    if (!IsToolbarKey(rest)) return "no toolbar button '" + std::string(rest) + "'";
    a.kind = Action::Kind::Toolbar;
    a.text = rest;
    return a;
  }
  if (verb == "dblclick") {
    if (rest != "Picture1") return "only Picture1 takes a double-click, not '" + std::string(rest) + "'";
    a.kind = Action::Kind::DoubleClick;
    return a;
  }
  if (verb == "dialog") {
    if (rest.empty()) return std::string("dialog takes a path or cancel");
    a.kind = Action::Kind::Dialog;
    // Tested on the raw rest, before the escapes are read. text is filled with the word as well,
    // but Perform looks at cancel first.
    a.cancel = rest == "cancel";
    std::string error;
    std::optional<std::string> path = UnescapeActionText(rest, error);
    if (!path) return error;
    a.text = std::move(*path);
    return a;
  }
  if (verb == "export") {
    // The list, then the rotating mode when one was chosen; a list holds no blank.
    const std::size_t end = rest.find(' ');
    const std::string_view list = rest.substr(0, end);
    std::string error;
    // Parsed only for the check; the result is dropped and the list is kept as text for Perform to
    // parse again.
    if (!ParseExportFormats(list, error)) return "export: " + error;
    if (end != std::string_view::npos) {
      const std::string_view word = rest.substr(end + 1);
      // rotation stays empty when the line ends after the list, which means that no mode was
      // chosen. A word that ParseRotation does not know is an error and does not count as none.
      a.rotation = ParseRotation(word);
      if (!a.rotation) return "export: the rotating mode is co or counter, not '" + std::string(word) + "'";
    }
    a.kind = Action::Kind::Export;
    a.text = list;
    return a;
  }
  if (verb == "chart") {
    const std::size_t b1 = rest.find(' ');
    // For "TM 2 1" b1 is 2 and b2 is 4: m comes from the one character between them and n from
    // what follows b2. If the first blank is missing, b2 takes over npos.
    const std::size_t b2 = b1 == std::string_view::npos ? b1 : rest.find(' ', b1 + 1);
    const std::string_view family = rest.substr(0, b1);
    const std::optional<int> m =
        b1 == std::string_view::npos ? std::nullopt : WholeNumber(rest.substr(b1 + 1, b2 - b1 - 1));
    const std::optional<int> n = b2 == std::string_view::npos ? std::nullopt : WholeNumber(rest.substr(b2 + 1));
    // Also catches an extra word, since n is read from the whole remainder and a blank in it is no
    // digit. With the family limited to two words here, the choice below can take whatever is not
    // TE as TM.
    if ((family != "TE" && family != "TM") || !m || !n)
      return std::string("chart takes TE or TM and two whole numbers");
    a.kind = Action::Kind::Chart;
    a.family = family == "TE" ? ModeFamily::TE : ModeFamily::TM;
    a.m = *m;
    a.n = *n;
    return a;
  }
  if (verb == "dump") return noArgument(Action::Kind::Dump);
  return "unknown action '" + std::string(verb) + "'";
}

}  // namespace

// The backslash has to be escaped along with the control characters: C:\new written as it stands
// would be read back with a line feed in it.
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

// The inverse of EscapeActionText. It stops at the first bad escape, sets error and returns
// nullopt, with no partial text.
std::optional<std::string> UnescapeActionText(std::string_view written, std::string& error) {
  std::string text;
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (written[k] != '\\') {
      text += written[k];
      continue;
    }
    // A backslash at the very end has no next character; '\0' stands for that and leads to the
    // message about a lone one.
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
    // Together with the step of the loop this passes both characters of the escape.
    ++k;
  }
  return text;
}

// Gives all the actions or one error, so a script with a bad last line plays nothing. The text is
// copied into the actions, and script need not outlive the call.
std::variant<std::vector<Action>, ActionError> ParseActions(std::string_view script) {
  std::vector<Action> actions;
  int number = 0;
  for (std::size_t start = 0; start < script.size();) {
    std::size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(start, end - start);
    // Passes the line feed. For a last line without one, start lands beyond the size and the loop
    // ends.
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a CR LF line end
    // The '#' counts only as the first character; with a blank before it the verb is empty and the
    // line is an unknown action.
    if (line.empty() || line.front() == '#') continue;
    std::variant<Action, std::string> parsed = ParseLine(line);
    if (std::string* error = std::get_if<std::string>(&parsed)) return ActionError{number, std::move(*error)};
    Action& a = std::get<Action>(parsed);
    // ParseLine sees a single line and does not know its number, so it is filled in here.
    a.line = number;
    actions.push_back(std::move(a));
  }
  return actions;
}

// ---------------------------------------------------------------------------------------
// The state as JSON

std::string JsonString(std::string_view text) {
  // Takes text of any bytes and gives a quoted JSON string in valid UTF-8. Line feeds are escaped,
  // which keeps a dump on one line.
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CodePointLength(text, at);
    // Only one byte is replaced at a time, so that the reading can pick up again at the next valid
    // sequence.
    if (length == 0) {
      json += "\xEF\xBF\xBD";  // a byte that is no UTF-8: the replacement character
      ++at;
      continue;
    }
    // The first byte is enough to choose the case: in a longer sequence it is above 0x7F, reaches
    // the last branch and is copied whole.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"')
      json += "\\\"";
    else if (c == '\\')
      json += "\\\\";
    else if (c == '\n')
      json += "\\n";
    else if (c == '\t')
      json += "\\t";
    else if (c == '\r')
      json += "\\r";
    else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      json += buffer;
    } else {
      json.append(text.substr(at, length));
    }
    at += length;
  }
  return json + "\"";
}

namespace {

// The kind keeps the number 5 and the text "5" apart, as both values are written as strings.
// Quoting also keeps the JSON valid for an infinity or a NaN, for which it has no number.
std::string ValueJson(const Value& v) {
  if (v.IsNumber()) return "{\"kind\":\"number\",\"value\":" + JsonString(NumberText(v.Number())) + "}";
  if (v.IsText()) return "{\"kind\":\"text\",\"value\":" + JsonString(v.Text()) + "}";
  return "{\"kind\":\"unset\",\"value\":null}";
}

std::string MembersJson(const ParameterSet& p) {
  struct Member {
    // One of the two pointers is set in a row and the other is null; a row with neither would
    // break the loop below. They point into p and are used only during this call.
    const char* name;
    const Value* value;
    const double* number;
  };
  const Member members[] = {
      {"AzimuthalModeNumber", &p.AzimuthalModeNumber, nullptr},
      {"RadialModeNumber", &p.RadialModeNumber, nullptr},
      {"ComponentName", &p.ComponentName, nullptr},
      {"SubName", &p.SubName, nullptr},
      {"Polarization", &p.Polarization, nullptr},
      {"OpenNewFile", &p.OpenNewFile, nullptr},
      {"PhaseCos", &p.PhaseCos, nullptr},
      {"RealWGDiameter", &p.RealWGDiameter, nullptr},
      {"FreeSpaceWaveNumber", &p.FreeSpaceWaveNumber, nullptr},
      {"WGRadius", &p.WGRadius, nullptr},
      {"ScreenSize", &p.ScreenSize, nullptr},
      {"WGCenterX", &p.WGCenterX, nullptr},
      {"WGCenterY", &p.WGCenterY, nullptr},
      {"Frequency", &p.Frequency, nullptr},
      {"Phase", &p.Phase, nullptr},
      {"Distance", &p.Distance, nullptr},
      {"PhaseRadians", nullptr, &p.PhaseRadians},
      {"EigenValueUmn", &p.EigenValueUmn, nullptr},
      {"BesselResult", &p.BesselResult, nullptr},
      {"PhaseSin", &p.PhaseSin, nullptr},
      {"Cutoff", &p.Cutoff, nullptr},
      {"WGWavelength", &p.WGWavelength, nullptr},
      {"Beta", &p.Beta, nullptr},
      {"BesselArgument", nullptr, &p.BesselArgument},
      {"FreeSpaceWavelength", &p.FreeSpaceWavelength, nullptr},
  };
  std::string json = "{";
  for (const Member& m : members) {
    // The size is 1 while only the opening brace is there, so the first member gets no comma.
    if (json.size() > 1) json += ",";
    json += JsonString(m.name) + ":" + ValueJson(m.value ? *m.value : Value(*m.number));
  }
  return json + "}";
}

}  // namespace

// Builds the object by hand in a fixed order of keys, so that equal states give equal text. It
// changes nothing; the counts in extras are reset by Dump.
std::string StateJson(const MainFormModel& model, const DumpExtras& extras) {
  std::string json = "{\"controls\":{";
  for (int i = 0; i < kControlCount; ++i) {
    // Relies on the controls being numbered from 0 to kControlCount - 1 without a gap.
    const auto c = static_cast<Control>(i);
    if (i > 0) json += ",";
    json += JsonString(ControlName(c)) + ":" + JsonString(model.Text(c));
  }
  json += "},\"lblWGwavelengthColour\":" + JsonString(ColourText(model.WGWavelengthColour()));
  const ProgressBox& box = model.Progress();
  json += ",\"progress\":{\"cleared\":";
  // The text, percent and colour exist only while something is drawn; after a clear the object
  // holds just "cleared":true.
  if (box.drawing) {
    json += "false,\"text\":" + JsonString(box.drawing->text) +
            ",\"percent\":" + JsonString(NumberText(box.drawing->percent)) +
            ",\"colour\":" + JsonString(ColourText(box.drawing->colour));
  } else {
    json += "true";
  }
  json += "},\"params\":" + MembersJson(model.Params()) + ",\"files\":[";
  for (std::size_t k = 0; k < extras.files.size(); ++k) json += (k ? "," : "") + JsonString(extras.files[k]);
  json += "],\"help\":" + std::to_string(extras.help) + ",\"about\":" + std::to_string(extras.about) +
          ",\"ended\":" + (extras.ended ? "true" : "false") + "}";
  return json;
}

// ---------------------------------------------------------------------------------------
// Playing

ActionPlayer::ActionPlayer(MainFormModel& model) : model_(model) {
  // From here on the model holds pointers to this object, so the player must not move; its header
  // forbids copies.
  model_.SetObserver(this);
  model_.SetShell(this);
  model_.SetFileOpenDialog(this);
}

// Removes those pointers again, for the model may be used after the player is gone. It must not be
// destroyed first.
ActionPlayer::~ActionPlayer() {
  model_.SetObserver(nullptr);
  model_.SetShell(nullptr);
  model_.SetFileOpenDialog(nullptr);
}

void ActionPlayer::FilesWritten(const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path& folder = model_.WorkingDirectory();
  for (const std::filesystem::path& f : files) {
    // Pure text work on the path, with no look at the disk. The result is empty when no relative
    // path exists, and starts with ".." for a file outside the folder; in both cases the path is
    // kept as given.
    const std::filesystem::path relative = f.lexically_relative(folder);
    const bool inside = !folder.empty() && !relative.empty() && *relative.begin() != "..";
    extras_.files.push_back((inside ? relative : f).generic_string());
  }
}

// Hands out the answers in script order, one for each request.
std::optional<std::string> ActionPlayer::Show(const FileDialogRequest& /*request*/) {
  if (answers_.empty()) return std::nullopt;
  // The answer taken may itself be nullopt, a scripted Cancel. It uses up its place in the queue,
  // whereas an empty queue cancels without taking anything.
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

// The line is built before the reset, so it covers what happened since the last dump. ended is
// left alone.
std::string ActionPlayer::Dump() {
  std::string line = StateJson(model_, extras_);
  extras_.files.clear();
  extras_.help = extras_.about = 0;
  return line;
}

void ActionPlayer::Perform(const Action& a) {
  switch (a.kind) {
    case Action::Kind::Type: {
      // The loop below makes no change for an empty text, so the deletion needs its own call.
      if (a.text.empty()) {
        model_.SetText(a.box, "");
        break;
      }
      // Select-all and type over it: the first key replaces the whole text.
      for (std::size_t at = 0; at < a.text.size();) {
        // ParseLine let only valid UTF-8 through, so the length is at least 1 and the loop ends.
        // Whole sequences also keep a prefix from ending inside a character.
        at += CodePointLength(a.text, at);
        // The prefix starts at 0: "abc" sends "a", "ab" and "abc".
        model_.SetText(a.box, std::string_view(a.text).substr(0, at));
      }
      break;
    }
    case Action::Kind::Set:
      model_.SetText(a.box, a.text);
      break;
    case Action::Kind::Pick:
      model_.PickPolarization(a.index);
      break;
    case Action::Kind::Click:
      // c is used without a null test, so the name has to be one that ParseLine accepted.
      if (const Command* c = Find(kButtons, a.text); c->run) c->run(model_);
      break;
    case Action::Kind::Menu:
      if (const Command* c = Find(kMenuItems, a.text); c->run) c->run(model_);
      break;
    case Action::Kind::Toolbar:
      model_.ToolbarButton(a.text);
      break;
    case Action::Kind::DoubleClick:
      model_.Quit();
      break;
    case Action::Kind::Dialog:
      // Plays as a mere entry in the queue; a later command that opens a dialog takes it through
      // Show.
      answers_.push_back(a.cancel ? std::nullopt : std::optional<std::string>(a.text));
      break;
    case Action::Kind::Export: {
      std::string error;
      // The optional is dereferenced untested, because ParseLine accepted this same list.
      model_.ExportLastRun(*ParseExportFormats(a.text, error), a.rotation);
      break;
    }
    case Action::Kind::Chart:
      PickChartMode(model_, a.family, a.m, a.n);
      break;
    case Action::Kind::Dump:
      break;
  }
}

void ActionPlayer::Run(const Action& action, std::ostream& out) {
  // Quit sets ended, by the menu, the toolbar or the double-click; what follows, dumps included,
  // is skipped.
  if (extras_.ended) return;
  if (action.kind == Action::Kind::Dump) {
    out << Dump() << '\n';
    return;
  }
  // As in the window: a command stopped by an exception shows why, and the session goes on.
  try {
    Perform(action);
  } catch (const std::bad_alloc&) {
    // bad_alloc is also a std::exception, so its handler has to come first to give this message.
    model_.ShowMessage("Not enough memory for this command");
  } catch (const std::exception& e) {
    model_.ShowMessage(std::string("The command stopped: ") + e.what());
  }
}

// ---------------------------------------------------------------------------------------
// Recording

ActionRecorder::ActionRecorder(std::ostream& out) : out_(out) {
  Line("# tavora session: tavora-calc replay FILE plays it again");
}

void ActionRecorder::Line(const std::string& line) { out_ << line << '\n' << std::flush; }
// False once a write has failed. Line does not report it, so a caller has to ask here.
bool ActionRecorder::Good() const { return static_cast<bool>(out_); }

void ActionRecorder::Edited(Control box, std::string_view text) {
  // The whole text goes out as a set line, one for each edit. Escaping keeps a pasted line feed
  // from cutting the line in two.
  Line("set " + std::string(ControlName(box)) + " " + EscapeActionText(text));
}
void ActionRecorder::Picked(int index) { Line("pick " + std::to_string(index)); }
void ActionRecorder::Clicked(std::string_view button) { Line("click " + std::string(button)); }
void ActionRecorder::Menu(std::string_view item) { Line("menu " + std::string(item)); }
void ActionRecorder::Toolbar(std::string_view key) { Line("toolbar " + std::string(key)); }
void ActionRecorder::DoubleClicked() { Line("dblclick Picture1"); }

void ActionRecorder::DialogAnswered(const std::optional<std::string>& path) {
  if (!path) {
    Line("dialog cancel");
  } else {
    // The name is compared before escaping. Without the prefix a file called cancel would be read
    // back as Cancel.
    Line("dialog " + std::string(*path == "cancel" ? "./" : "") + EscapeActionText(*path));
  }
}

// Rebuilds the list from the table, so it follows the order of the rows. The list must hold no
// blank, since ParseLine takes the first one as the start of the mode.
void ActionRecorder::Exported(ExportFormats formats, std::optional<Rotation> rotation) {
  std::string list;
  const auto table = ExportFormatTable();
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (!formats.Has(row)) continue;
    if (!list.empty()) list += ",";
    list += table[row].name;
  }
  Line("export " + list + (rotation ? std::string(" ") + RotationName(*rotation) : std::string()));
}

// Writes three words with one blank between them, the form the chart verb splits: "chart TE 1 12".
void ActionRecorder::ChartPicked(ModeFamily family, int m, int n) {
  Line(std::string("chart ") + (family == ModeFamily::TE ? "TE " : "TM ") + std::to_string(m) + " " +
       std::to_string(n));
}

std::optional<std::string> RecordedFileOpenDialog::Show(const FileDialogRequest& request) {
  std::optional<std::string> answer = dialog_.Show(request);
  // Recorded when the dialog closes, a cancelled one too. In a replay the answer must be queued
  // before the command that asks for it.
  recorder_.DialogAnswered(answer);
  return answer;
}

}  // namespace tavora
