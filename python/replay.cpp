// replay(): a script of window actions played on a freshly started window's model, as
// 'tavora-calc replay' plays it, each dump's state handed back as a dict.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/actions.h"
#include "app/mainform.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace tavora::python {
namespace {

// A script longer than this is no session a user clicked through (as the tool reads it).
constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t{64} << 20;

std::string ScriptText(const py::object& script, std::string& name) {
  if (py::isinstance<py::str>(script)) {
    name = "script";
    return script.cast<std::string>();
  }
  // Tested before the cast because the path conversion would also accept bytes, which have no
  // __fspath__ and are refused here.
  if (!py::hasattr(script, "__fspath__")) {
    throw py::type_error("script must be the text of the actions (str) or the path of a script (os.PathLike)");
  }
  const fs::path path = script.cast<fs::path>();
  name = path.string();
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // When file_size fails it returns the largest uintmax_t, so without !ec a missing file would be
  // called too large instead of unreadable.
  if (!ec && size > kMaxScriptBytes) throw py::value_error(name + " is too large for a script (over 64 MiB)");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw py::value_error("cannot read " + name + " (script)");
  std::ostringstream content;
  content << file.rdbuf();
  return std::move(content).str();
}

py::list Replay(const py::object& script, const fs::path& out) {
  std::string name;
  const std::string text = ScriptText(script, name);
  std::error_code ec;
  if (!fs::is_directory(out, ec)) throw py::value_error(out.string() + " is not a folder (out)");
  // The whole script is parsed before the first action runs, so a bad last line leaves nothing
  // half played.
  auto parsed = ParseActions(text, name);
  if (const Failure* bad = std::get_if<Failure>(&parsed)) throw py::value_error(bad->subject + ": " + bad->message);
  std::ostringstream dumps;
  {
    // Model and player are declared after this, so they are also destroyed before the GIL comes
    // back. No Python object may be touched in the block, which is why dumps collects plain text.
    py::gil_scoped_release released;
    // A freshly started window: its model keeps the last run as the window's does, and
    // takes relative names in out.
    MainFormModel model;
    model.SetKeepLastRun(true);
    model.SetWorkingDirectory(fs::absolute(out, ec));
    ActionPlayer player(model);
    for (const Action& action : std::get<std::vector<Action>>(parsed)) {
      player.Run(action, dumps);
      // An Exit adds a last state, and the actions after it are not played.
      if (player.Ended()) {
        dumps << player.Dump() << '\n';
        break;
      }
    }
  }
  const py::object loads = py::module_::import("json").attr("loads");
  py::list states;
  std::istringstream lines(dumps.str());
  // Each dump is taken as one JSON line, parsed with the GIL held again. Blank lines are skipped,
  // since json.loads would raise on them.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) states.append(loads(line));
  }
  return states;
}

}  // namespace

void BindReplay(py::module_& module) {
  module.def("replay", &Replay, py::arg("script"), py::kw_only(), py::arg("out") = fs::path("."),
             "replay(script, *, out='.') -> list[dict]\n\n"
             "Plays a script of window actions on a freshly started window whose working directory is the\n"
             "folder out, as 'tavora-calc replay --out OUT SCRIPT' does, and returns the state of each\n"
             "dump (and the last one when an Exit ends the play) as the dict of the tool's JSON line.\n"
             "script is the text of the actions (str, one a line) or the path of a script file\n"
             "(os.PathLike), as 'tavora --record' writes them: type BOX TEXT, set BOX TEXT, pick INDEX,\n"
             "click BUTTON, menu ITEM, toolbar KEY, dblclick Picture1, dialog PATH, dialog cancel,\n"
             "export LIST [co|counter], chart TE|TM M N, dump. A failing command is part of the session\n"
             "(its message is in the state). Raises ValueError for a script that cannot be read, a bad\n"
             "line (named by its number: 'script:3: ...', nothing runs), or an out that is not a folder.");
}

}  // namespace tavora::python
