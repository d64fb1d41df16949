/*
 * Plays parsed actions on a MainFormModel in place of a user and a window. The constructor
 * registers the player as observer, shell and file dialog, so a call made by Perform can come back
 * through FilesWritten, Quit or Show. Those callbacks collect into extras_, which Dump prints, and
 * Show takes its answers from answers_, which dialog actions fill; a dialog line therefore has to
 * come before the command that asks.
 */
#include "app/actionplayer.h"

#include <exception>
#include <new>
#include <ostream>

#include "app/commands.h"

namespace tavora {

ActionPlayer::ActionPlayer(MainFormModel& model) : model_(model) {
  model_.SetObserver(this);
  model_.SetShell(this);
  model_.SetFileOpenDialog(this);
}

// Takes the player's pointers out of the model, which must therefore still be alive here.
ActionPlayer::~ActionPlayer() {
  model_.SetObserver(nullptr);
  model_.SetShell(nullptr);
  model_.SetFileOpenDialog(nullptr);
}

void ActionPlayer::FilesWritten(const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path& folder = model_.WorkingDirectory();
  for (const std::filesystem::path& f : files) {
    // With the folder /w, /w/a/b.txt is listed as a/b.txt; /x/c would become ../x/c and is listed
    // by its own path instead.
    const std::filesystem::path relative = f.lexically_relative(folder);
    const bool inside = !folder.empty() && !relative.empty() && *relative.begin() != "..";
    extras_.files.push_back((inside ? relative : f).generic_string());
  }
}

std::optional<std::string> ActionPlayer::Show(const FileDialogRequest& /*request*/) {
  if (answers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::string ActionPlayer::Dump() {
  std::string line = StateJson(model_, extras_);
  extras_.files.clear();
  // ended is not reset: it holds for the rest of the play.
  extras_.help = extras_.about = 0;
  return line;
}

void ActionPlayer::Perform(const Action& a) {
  switch (a.kind) {
    case Action::Kind::Type: {
      if (a.text.empty()) {
        model_.SetText(a.box, "");
        break;
      }
      // Select-all and type over it: the first key replaces the whole text.
      for (std::size_t at = 0; at < a.text.size();) {
        // Relies on the UTF-8 check in ParseLine: a length of 0 would keep the loop at the same
        // place for good.
        at += Utf8SequenceLength(a.text, at);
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
    case Action::Kind::Menu:
    case Action::Kind::Toolbar:
    case Action::Kind::Export:
    case Action::Kind::Chart:
      // A row of the registry; one that only opens a window changes nothing here.
      RunCommand(*a.command, model_, a.args);
      break;
    case Action::Kind::DoubleClick:
      model_.Quit();
      break;
    case Action::Kind::Dialog:
      answers_.push_back(a.cancel ? std::nullopt : std::optional<std::string>(a.text));
      break;
    case Action::Kind::Dump:
      break;
  }
}

void ActionPlayer::Run(const Action& action, std::ostream& out) {
  // Covers the dump too: after Exit it writes no line.
  if (extras_.ended) return;
  if (action.kind == Action::Kind::Dump) {
    out << Dump() << '\n';
    return;
  }
  // As in the window: a command stopped by an exception shows why, and the session goes on.
  try {
    Perform(action);
  } catch (const std::bad_alloc&) {
    model_.ShowMessage("Not enough memory for this command");
  } catch (const std::exception& e) {
    model_.ShowMessage(std::string("The command stopped: ") + e.what());
  }
}

}  // namespace tavora
