#pragma once
// The window's commands, one row each: where the command sits (a menu item, a push button, a
// toolbar button, or the answer of one of the window's dialogs), how it is captioned there, and
// what it runs on the model. The window builds its menus, its buttons' captions and its
// toolbar from these rows; the recorder names what the user did by them, and the action
// player (tavora-calc replay) finds and runs them. Free of any toolkit.
//
// A row's places are each optional: Find Umn is a menu item, a push button and a toolbar
// button that all run one command. The order of the rows is the order of the items in each
// menu and of the buttons on the toolbar.

#include <optional>
#include <span>
#include <string_view>

#include "common/polarization.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/rotating.h"

namespace tavora {

class MainFormModel;

// Where a command was given. Open reads the file's eigenvalue differently from the menu and
// from the toolbar; the others run the same from every place.
enum class CommandPlace { Menu, Button, Toolbar, Answer };

// What a command takes from the place that gave it.
struct CommandArgs {
  CommandPlace from = CommandPlace::Menu;
  ExportFormats formats{};             // the Export dialog's OK: the formats checked ...
  std::optional<Rotation> rotation{};  // ... and its rotating choice (none, co, counter)
  ModeFamily family = ModeFamily::TE;  // the Mode Chart's pick: the mode's family and numbers
  int m = 0, n = 0;
};

// The windows a command opens (or closes) and nothing more: the model changes only when the
// user answers them, and that answer is a row of its own.
enum class CommandWindow { None, ModeChart, Preview, Export, CloseAbout };

// The object names of the two windows whose push buttons are rows.
inline constexpr std::string_view kMainForm = "Onde";
inline constexpr std::string_view kAboutForm = "About";

struct MenuPlace {
  std::string_view menu{};      // the menu's object name ("menFile"); empty: in no menu
  std::string_view name{};      // the item's object name ("miSave"): the action line "menu miSave"
  std::string_view caption{};   // "Auto Save (&S)", with its access key
  std::string_view shortcut{};  // "Ctrl+S" as a key sequence is written; empty: none
  bool separatorBefore = false;
};

struct ButtonPlace {
  std::string_view name{};     // the button's object name ("cmdCal"): "click cmdCal"; empty: none
  std::string_view caption{};  // UTF-8
  std::string_view form = kMainForm;
};

struct ToolbarPlace {
  std::string_view key{};      // "AutoSave": "toolbar AutoSave"; empty: not on the toolbar
  std::string_view tooltip{};  // "Auto Save"
  std::string_view icon{};     // the picture's name among the program's icons ("autosave")
  bool gapBefore = false;      // a placeholder of zero width before the button, which does nothing
};

// The answer of a dialog that a menu item opens: its action line is the verb and its arguments.
struct AnswerPlace {
  std::string_view verb{};  // "export": "export LIST [co|counter]"; empty: none
  CommandWindow of = CommandWindow::None;
};

struct Command {
  MenuPlace menu{};
  ButtonPlace button{};
  ToolbarPlace toolbar{};
  AnswerPlace answer{};
  CommandWindow opens = CommandWindow::None;
  // What it runs on the model; nothing for a command that only opens or closes a window.
  void (*run)(MainFormModel& model, const CommandArgs& args) = nullptr;
};

// A menu of the menu bar, in its order.
struct CommandMenu {
  std::string_view name{};     // "menFile"
  std::string_view caption{};  // "File (&F)"
};

std::span<const Command> Commands();
std::span<const CommandMenu> CommandMenus();

// The row of a place by its name; nothing for a name no row has (and for the empty name).
const Command* FindMenuItem(std::string_view name);
const Command* FindButton(std::string_view name);
const Command* FindToolbarKey(std::string_view key);
const Command* FindAnswer(std::string_view verb);
// The row that answers a window (the Export dialog's OK, the Mode Chart's pick), if any.
const Command* AnswerOf(CommandWindow window);

// Runs the command on the model with args; a command that only opens a window runs nothing.
void RunCommand(const Command& command, MainFormModel& model, const CommandArgs& args);

}  // namespace tavora
