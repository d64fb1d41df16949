#pragma once
// The action language: what a user does to the window, one action a line, so that a session
// can be written down (the window's --record) and played again on a fresh model (the tool's
// replay). Free of any toolkit: the window's recorder and the tool share it.
//
//   # a comment               a line that starts with '#'; empty lines are skipped too
//   type BOX TEXT             select-all in the box, then TEXT typed over it key by key: one
//                             change per prefix (code point by code point); an empty TEXT
//                             deletes the text
//   set BOX TEXT              the box's text becomes TEXT in one change (a paste, and every
//                             keystroke the window records)
//                             (TEXT of either: at most 32767 code points, see below)
//   pick INDEX                a pick in the polarization list, 0 to 3
//   click BUTTON              a push button by its name: cmdFindUmn, cmdLambdacg, cmdCal,
//                             cmdMakeFileName, Command1 (About's OK)
//   menu ITEM                 a menu item by its name: miNewFile, miOpenFIle, miSave, miSaveAs,
//                             miQuit, miFindUmn, miCalc, miModeChart, miPreview, miExport,
//                             miContents, miAbout
//   toolbar KEY               a toolbar button by its key (New, Open, Make, ...)
//   dblclick Picture1         a double-click on the progress box: Exit
//   dialog PATH               the answer of the next file dialog: PATH chosen ...
//   dialog cancel             ... or Cancel (a file named cancel is ./cancel); a dialog with
//                             no answer given is cancelled
//   export LIST [ROTATION]    OK in the Export dialog with the formats of LIST ("vtk,npy") and
//                             its rotating mode, co or counter ("export vtk,npy co" writes
//                             ote11.co.vti ... too); without ROTATION the choice was none
//   chart TE|TM M N           a mode picked in the Mode Chart
//   dump                      the state as one JSON line
//
// The buttons, menu items, toolbar keys and the dialogs' answers are the rows of the window's
// command registry (app/commands.h): a line names a row, and plays what the row runs.
// BOX is a control name of an editable box (txtFrequency, ..., cboPolarization for the
// combo's edit). TEXT is the rest of the line after one blank, with the escapes \t, \n, \r
// and \\; a TEXT longer than a box of the window holds (kMaxBoxText code points once the
// escapes are read) is a bad line: the window cannot have typed it, and typing it prefix by
// prefix would take the player minutes. Buttons and menu items that only open or close a
// window (Command1, miModeChart, miPreview, miExport) are accepted and change nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/commands.h"
#include "app/mainform.h"
#include "common/failure.h"

namespace tavora {

// The most a text box of the window holds: QLineEdit's maxLength, left at its default. Qt
// counts UTF-16 units, so a text the window holds has at most as many code points, and the
// player, which counts code points, refuses nothing the window can record.
inline constexpr std::size_t kMaxBoxText = 32767;

struct Action {
  enum class Kind { Type, Set, Pick, Click, Menu, Toolbar, DoubleClick, Dialog, Export, Chart, Dump };
  Kind kind = Kind::Dump;
  int line = 0;         // counted from 1
  Control box{};        // type, set
  std::string text;     // type, set; dialog's path
  int index = 0;        // pick
  bool cancel = false;  // dialog
  // click, menu, toolbar, export, chart: the registry's row, and what the line gives it (the
  // place; the export's formats and rotating mode; the chart's mode).
  const Command* command = nullptr;
  CommandArgs args;
};

// A whole script: every line checked before any runs; the first bad line is the failure, its
// subject "SCRIPT:LINE" (SCRIPT the name given, as a compiler names a line), or "line LINE"
// when no name is given.
std::variant<std::vector<Action>, Failure> ParseActions(std::string_view script, std::string_view scriptName = {});

// The line that gives command at args.from with args: "menu miSave", "click cmdCal",
// "toolbar Open", "export vtk,npy co", "chart TE 1 1". ParseActions reads it back.
std::string CommandLine(const Command& command, const CommandArgs& args);

// The text of a set or type as the line writes it, and back.
std::string EscapeActionText(std::string_view text);
std::optional<std::string> UnescapeActionText(std::string_view written, std::string& error);

// The length of the UTF-8 sequence that starts text[at], or 0 when none does (a stray byte,
// an overlong form, a surrogate, a sequence cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace tavora
