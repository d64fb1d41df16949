#include "cli/replay.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "app/actions.h"
#include "app/mainform.h"
#include "cli/args.h"

namespace tavora::cli {
namespace {

const OptionSpec kReplayOptions[] = {
    {"out", true, "DIR", "the working directory of the session (default: the current directory)"},
    {"help", false, "", "show this text"},
};

// A script longer than this is no session a user clicked through.
constexpr std::streamsize kMaxScriptBytes = std::streamsize{64} << 20;

// Reads the named file, or the standard input for "-", in pieces of 64 KiB. script is assigned
// only on success; otherwise error holds the message.
bool ReadScript(const std::string& name, std::string& script, std::string& error) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      error = "cannot read " + name;
      return false;
    }
    in = &file;
  }
  std::ostringstream content;
  std::string buffer(1 << 16, '\0');
  std::streamsize total = 0;
  while (*in) {
    // The last piece is usually short, and read then sets the fail state although it delivered
    // bytes. So gcount is taken and stored before the loop tests the stream again: 100000 bytes
    // arrive as 65536 and 34464.
    in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in->gcount();
    total += got;
    // Checked before the piece is stored, so an endless input stops near the limit; exactly 64 MiB
    // still passes.
    if (total > kMaxScriptBytes) {
      error = name + " is too large for a script (over 64 MiB)";
      return false;
    }
    content.write(buffer.data(), got);
  }
  // The loop also ends at a plain end of file; bad() singles out a real read error.
  if (in->bad()) {
    error = "cannot read " + name;
    return false;
  }
  script = std::move(content).str();
  return true;
}

}  // namespace

int RunReplayCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  return ReportingUsageErrors("replay", err, [&]() -> int {
    std::string scriptName;
    std::vector<Action> actions;
    std::filesystem::path folder = ".";
    const ParsedArgs args = ParseArgs(words, kReplayOptions);
    if (args.Has("help")) {
      out << "usage: tavora-calc replay [--out DIR] SCRIPT\n\n"
          << OptionsHelp(kReplayOptions)
          << "\nPlays a script of user actions (one a line; '-' reads the standard input) on a freshly\n"
             "started window whose working directory is DIR, as 'tavora --record' writes them:\n"
             "  type BOX TEXT, set BOX TEXT, pick INDEX, click BUTTON, menu ITEM, toolbar KEY,\n"
             "  dblclick Picture1, dialog PATH, dialog cancel, export LIST [co|counter],\n"
             "  chart TE|TM M N, dump\n"
             "A TEXT holds at most "
          << kMaxBoxText
          << " characters (code points), as a box of the window does;\n"
             "export's co or counter also writes the run's rotating mode (ote11.co.vti ...).\n"
             "Each dump prints the state as one JSON line; Exit ends the play with a last dump.\n"
             "A failing command is part of the session (its message is in the state). Exit status 0\n"
             "when the script was played, 1 when it cannot be read, 2 for bad arguments or a bad line\n"
             "(its number is named; nothing runs).\n";
      return kExitSuccess;
    }
    if (args.Positional().size() != 1) throw UsageError("give one script");
    scriptName = args.Positional().front();
    if (std::optional<std::string> dir = args.Get("out")) {
      if (dir->empty()) throw UsageError("--out needs a folder");
      folder = *dir;
    }
    std::error_code ec;
    // With ec a folder that cannot be looked up is a usage error, not an exception.
    if (!std::filesystem::is_directory(folder, ec)) throw UsageError("--out " + folder.string() + " is not a folder");

    std::string script, error;
    if (!ReadScript(scriptName, script, error)) {
      err << "tavora-calc replay: " << error << '\n';
      return kExitFailure;
    }
    // All lines are parsed before the first action runs, so a bad last line leaves nothing half
    // done.
    auto parsed = ParseActions(script, scriptName);
    if (const Failure* bad = std::get_if<Failure>(&parsed)) {
      err << "tavora-calc replay: " << bad->subject << ": " << bad->message << '\n';
      return kExitUsage;
    }

    // A freshly started window: its model keeps the last run as the window's does, and takes
    // relative names in DIR.
    MainFormModel model;
    model.SetKeepLastRun(true);
    model.SetWorkingDirectory(std::filesystem::absolute(folder, ec));
    ActionPlayer player(model);
    for (const Action& action : std::get<std::vector<Action>>(parsed)) {
      player.Run(action, out);
      // Actions after the one that ended the session are not played.
      if (player.Ended()) {
        out << player.Dump() << '\n';
        break;
      }
    }
    return kExitSuccess;
  });
}

}  // namespace tavora::cli
