/*
 * Keeps the command table and looks up its rows by menu item, button, toolbar key or dialog
 * answer. A caller finds a row with one of the Find functions, fills a CommandArgs and hands both
 * to RunCommand, which calls the row's function on the model. A row that opens a dialog runs
 * nothing itself; where the dialog has an answer, AnswerOf leads from the window to the row that
 * does the work.
 */
#include "app/commands.h"

#include "app/mainform.h"
#include "app/modepick.h"

namespace tavora {
namespace {

using Args = const CommandArgs&;

// The first field of a row's menu place repeats one of these names, so renaming a menu means
// changing its rows too.
constexpr CommandMenu kMenus[] = {
    {"menFile", "File (&F)"},
    {"miCal", "Calculation (&C)"},
    {"menHelp", "Help(&H)"},
};

// Only the toolbar gets its own reading of the file. Every other place, including the default of
// CommandArgs, reads as the menu does.
void Open(MainFormModel& m, Args a) {
  m.ReadParameterFile(a.from == CommandPlace::Toolbar ? OpenFrom::Toolbar : OpenFrom::Menu);
}

// These name the trailing bool of a menu place and of a toolbar place in the table below, where a
// bare true would not tell which is meant.
constexpr bool kSeparated = true;
constexpr bool kGap = true;

// The rows in the order of the menus' items and of the toolbar's buttons.
constexpr Command kCommands[] = {
    {.menu = {"menFile", "miNewFile", "New... (&N)", "Ctrl+N"},
     .toolbar = {"New", "New", "new"},
     .run = [](MainFormModel& m, Args) { m.ClearInputs(); }},
    // The menu shows the file's eigenvalue with the sign position of a number, the toolbar
    // as its short text.
    {.menu = {"menFile", "miOpenFIle", "Open... (&O)", "Ctrl+O"}, .toolbar = {"Open", "Open", "open"}, .run = Open},
    {.button = {"cmdMakeFileName", "Make File Name"},
     .toolbar = {"Make", "Make File Name", "make"},
     .run = [](MainFormModel& m, Args) { m.ComposeParameterFileName(); }},
    {.menu = {"menFile", "miSave", "Auto Save (&S)", "Ctrl+S", kSeparated},
     .toolbar = {"AutoSave", "Auto Save", "autosave"},
     .run = [](MainFormModel& m, Args) { m.AutoSave(); }},
    {.menu = {"menFile", "miSaveAs", "Save As File Name (&A)", "Ctrl+A"},
     .toolbar = {"SaveAsFileName", "Save As File Name", "saveas"},
     .run = [](MainFormModel& m, Args) { m.SaveAs(); }},
    {.menu = {"menFile", "miQuit", "Exit (&X)", "Ctrl+X", kSeparated}, .run = [](MainFormModel& m, Args) { m.Quit(); }},

    {.menu = {"miCal", "miFindUmn", "Find Umn (&U)", "Ctrl+U"},
     .button = {"cmdFindUmn", "Find Umn"},
     .toolbar = {"FindUmn", "Find Umn", "findumn", kGap},
     .run = [](MainFormModel& m, Args) { m.RefreshEigenValue(); }},
    {.button = {"cmdLambdacg", "\u03BBc,  \u03BBg"}, .run = [](MainFormModel& m, Args) { m.ComputeWavelengths(); }},
    {.menu = {"miCal", "miCalc", "EM Cal (&M)", "Ctrl+M", kSeparated},
     .button = {"cmdCal", "Calculation"},
     .toolbar = {"Cal", "Cal", "cal"},
     .run = [](MainFormModel& m, Args) { m.RunCalculation(); }},
    // Looking at the mode and its run, after the commands of the calculation.
    {.menu = {"miCal", "miModeChart", "Mode Chart... (&H)", "", kSeparated}, .opens = CommandWindow::ModeChart},
    {.answer = {"chart", CommandWindow::ModeChart},
     .run = [](MainFormModel& m, Args a) { PickChartMode(m, a.family, a.m, a.n); }},
    {.menu = {"miCal", "miPreview", "Field Preview... (&P)", ""}, .opens = CommandWindow::Preview},
    {.menu = {"miCal", "miExport", "Export... (&E)", ""}, .opens = CommandWindow::Export},
    {.answer = {"export", CommandWindow::Export},
     .run = [](MainFormModel& m, Args a) { m.ExportLastRun(a.formats, a.rotation); }},

    {.menu = {"menHelp", "miContents", "Contents (&T)", "F1"},
     .toolbar = {"Help", "Help", "help", kGap},
     .run = [](MainFormModel& m, Args) { m.OpenHelp(); }},
    {.menu = {"menHelp", "miAbout", "About (&B)", "Ctrl+B"}, .run = [](MainFormModel& m, Args) { m.ShowAbout(); }},
    // The About window's OK: the window goes, the main window comes to the front.
    {.button = {"Command1", "OK", kAboutForm}, .opens = CommandWindow::CloseAbout},
};

// Takes the first row whose name matches, so a name must be unique among the rows for its kind of
// place; a second row with the same one would never be found.
template <typename Name>
const Command* FindBy(std::string_view wanted, Name name) {
  // A row leaves the names of its unused places empty. Without this test FindButton("") would
  // return the New row, the first one that has no button.
  if (wanted.empty()) return nullptr;
  for (const Command& c : kCommands) {
    if (name(c) == wanted) return &c;
  }
  return nullptr;
}

}  // namespace

// The spans view constant tables, so they and the row pointers from the Find functions stay valid
// for the whole program.
std::span<const Command> Commands() { return kCommands; }
std::span<const CommandMenu> CommandMenus() { return kMenus; }

const Command* FindMenuItem(std::string_view name) {
  return FindBy(name, [](const Command& c) { return c.menu.name; });
}
const Command* FindButton(std::string_view name) {
  return FindBy(name, [](const Command& c) { return c.button.name; });
}
const Command* FindToolbarKey(std::string_view key) {
  return FindBy(key, [](const Command& c) { return c.toolbar.key; });
}
const Command* FindAnswer(std::string_view verb) {
  return FindBy(verb, [](const Command& c) { return c.answer.verb; });
}

const Command* AnswerOf(CommandWindow window) {
  if (window == CommandWindow::None) return nullptr;
  // Matches the window an answer belongs to, not the window a row opens. For Export this passes
  // over miExport, which has no verb, and returns the "export" row; Preview has no answer row and
  // gives null.
  for (const Command& c : kCommands) {
    if (!c.answer.verb.empty() && c.answer.of == window) return &c;
  }
  return nullptr;
}

void RunCommand(const Command& command, MainFormModel& model, const CommandArgs& args) {
  // run is null in rows such as miPreview and the About window's OK, so the caller has to act on
  // opens itself.
  if (command.run) command.run(model, args);
}

}  // namespace tavora
