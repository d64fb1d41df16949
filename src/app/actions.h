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
//   click BUTTON              cmdFindUmn, cmdLambdacg, cmdCal, cmdMakeFileName, Command1
//   menu ITEM                 miNewFile, miOpenFIle, miSave, miSaveAs, miQuit, miFindUmn,
//                             miCalc, miModeChart, miPreview, miExport, miContents, miAbout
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
// BOX is a control name of an editable box (txtFrequency, ..., cboPolarization for the
// combo's edit). TEXT is the rest of the line after one blank, with the escapes \t, \n, \r
// and \\; a TEXT longer than a box of the window holds (kMaxBoxText code points once the
// escapes are read) is a bad line: the window cannot have typed it, and typing it prefix by
// prefix would take the player minutes. Buttons, menu items and windows that change nothing
// in the model (Command1, miModeChart, miPreview, miExport) are accepted and do nothing here.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/mainform.h"
#include "common/polarization.h"
#include "fieldview/rotating.h"

namespace tavora {

// The most a text box of the window holds: QLineEdit's maxLength, left at its default. Qt
// counts UTF-16 units, so a text the window holds has at most as many code points, and the
// player, which counts code points, refuses nothing the window can record.
inline constexpr std::size_t kMaxBoxText = 32767;

struct Action {
  enum class Kind { Type, Set, Pick, Click, Menu, Toolbar, DoubleClick, Dialog, Export, Chart, Dump };
  Kind kind = Kind::Dump;
  int line = 0;                        // counted from 1
  Control box{};                       // type, set
  std::string text;                    // type, set; the name of click, menu, toolbar; dialog's path; export's list
  int index = 0;                       // pick
  bool cancel = false;                 // dialog
  ModeFamily family = ModeFamily::TE;  // chart
  int m = 0, n = 0;                    // chart
  std::optional<Rotation> rotation;    // export: the rotating mode, if one was chosen
};

struct ActionError {
  int line = 0;
  std::string message;
};

// A whole script: every line checked before any runs; the first bad line is the error.
std::variant<std::vector<Action>, ActionError> ParseActions(std::string_view script);

// The text of a set or type as the line writes it, and back.
std::string EscapeActionText(std::string_view text);
std::optional<std::string> UnescapeActionText(std::string_view written, std::string& error);

// The state of a model as one line of JSON: every control's text, the guide-wavelength
// label's colour, the progress box, every member of the parameter set, and what the player
// adds (the files written, the help and About asked for, whether the program ended).
struct DumpExtras {
  std::vector<std::string> files;  // relative to the working directory where they lie in it
  int help = 0, about = 0;
  bool ended = false;
};
std::string StateJson(const MainFormModel& model, const DumpExtras& extras);
std::string JsonString(std::string_view text);

// Plays actions on a model as the window's user would, with the model's platform faked: the
// file dialog answers what the script said, Help and About are counted, and Exit ends the
// play. The model must be fresh; the player becomes its observer, shell and file dialog.
class ActionPlayer : private ModelObserver, private Shell, private FileOpenDialog {
 public:
  explicit ActionPlayer(MainFormModel& model);
  ~ActionPlayer() override;
  ActionPlayer(const ActionPlayer&) = delete;
  ActionPlayer& operator=(const ActionPlayer&) = delete;

  // Runs one action; a dump writes its line to out. Nothing runs once the program has ended.
  void Run(const Action& action, std::ostream& out);
  bool Ended() const { return extras_.ended; }
  // The dump's line, which starts the next count of files, help and About.
  std::string Dump();

 private:
  void Perform(const Action& action);
  void FilesWritten(const std::vector<std::filesystem::path>& files) override;
  void OpenHelp() override { ++extras_.help; }
  void ShowAbout() override { ++extras_.about; }
  void Quit() override { extras_.ended = true; }
  std::optional<std::string> Show(const FileDialogRequest& request) override;

  MainFormModel& model_;
  DumpExtras extras_;
  std::deque<std::optional<std::string>> answers_;
};

// Writes a session's actions as lines of the action language, each line flushed as it is
// written so that the record survives the program.
class ActionRecorder {
 public:
  explicit ActionRecorder(std::ostream& out);
  void Edited(Control box, std::string_view text);  // one keystroke, paste or cut: the whole text
  void Picked(int index);
  void Clicked(std::string_view button);
  void Menu(std::string_view item);
  void Toolbar(std::string_view key);
  void DoubleClicked();
  void DialogAnswered(const std::optional<std::string>& path);
  void Exported(ExportFormats formats, std::optional<Rotation> rotation);
  void ChartPicked(ModeFamily family, int m, int n);
  bool Good() const;

 private:
  void Line(const std::string& line);
  std::ostream& out_;
};

// The window's file dialog with its answers recorded.
class RecordedFileOpenDialog : public FileOpenDialog {
 public:
  RecordedFileOpenDialog(FileOpenDialog& dialog, ActionRecorder& recorder) : dialog_(dialog), recorder_(recorder) {}
  std::optional<std::string> Show(const FileDialogRequest& request) override;

 private:
  FileOpenDialog& dialog_;
  ActionRecorder& recorder_;
};

}  // namespace tavora
