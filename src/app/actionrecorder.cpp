/*
 * Writes the events of a session as script lines: the event methods build a line and pass it to
 * Line, which writes and flushes it, and RecordedFileOpenDialog asks the wrapped dialog and
 * records its answer before returning it.
 */
#include "app/actionrecorder.h"

#include <ostream>

namespace tavora {

ActionRecorder::ActionRecorder(std::ostream& out) : out_(out) {
  Line("# tavora session: tavora-calc replay FILE plays it again");
}

void ActionRecorder::Line(const std::string& line) { out_ << line << '\n' << std::flush; }
bool ActionRecorder::Good() const { return static_cast<bool>(out_); }

void ActionRecorder::Edited(Control box, std::string_view text) {
  Line("set " + std::string(ControlName(box)) + " " + EscapeActionText(text));
}
void ActionRecorder::Picked(int index) { Line("pick " + std::to_string(index)); }
void ActionRecorder::Ran(const Command& command, const CommandArgs& args) { Line(CommandLine(command, args)); }
void ActionRecorder::DoubleClicked() { Line("dblclick Picture1"); }

void ActionRecorder::DialogAnswered(const std::optional<std::string>& path) {
  if (!path) {
    Line("dialog cancel");
  } else {
    // Only the exact name cancel gets the prefix; "cancel.txt" is written unchanged.
    Line("dialog " + std::string(*path == "cancel" ? "./" : "") + EscapeActionText(*path));
  }
}

std::optional<std::string> RecordedFileOpenDialog::Show(const FileDialogRequest& request) {
  std::optional<std::string> answer = dialog_.Show(request);
  // The player queues answers, so this line has to stand before that of the command that asked.
  recorder_.DialogAnswered(answer);
  return answer;
}

}  // namespace tavora
