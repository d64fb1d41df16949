// run_parameter_file() and run_parameter_files(): parameter files opened and run as the
// window opens and runs them, as 'tavora-calc run' does (app/parameterrun.h).

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/parameterrun.h"
#include "failures.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace tavora::python {
namespace {

// One parameter file or a list of them, each opened and run as 'tavora-calc run' does; a file
// whose outputs would take the name of an earlier one's in the same call is refused.
std::vector<fs::path> RunParameterFile(const py::object& paths, const fs::path& out, unsigned threads,
                                       bool nameFromFile) {
  // With the error_code overload a path that cannot be examined counts as no folder, so the caller
  // gets this ValueError and not a filesystem exception.
  std::error_code ec;
  if (!fs::is_directory(out, ec)) throw py::value_error(out.string() + " is not a folder");
  std::vector<std::string> files;
  // A single path has to be recognised before the loop below, because a str is iterable itself:
  // "f10.pfc" would be taken as seven one-letter files.
  if (py::isinstance<py::str>(paths) || py::hasattr(paths, "__fspath__")) {
    files.push_back(paths.cast<fs::path>().string());
  } else {
    // All paths are converted before the first run, so an item that is not a path raises while
    // nothing has been written yet.
    for (const py::handle item : paths)
      files.push_back(py::reinterpret_borrow<py::object>(item).cast<fs::path>().string());
  }
  ParameterRunOptions options;
  options.folder = out;
  options.threads = threads;
  options.nameFromFile = nameFromFile;
  // Maps each finished run's name to the parameter file it came from. It starts empty on every
  // call, so clashes with files of earlier calls are not found through it.
  std::map<std::string, std::string> written;
  std::vector<fs::path> all;
  for (const std::string& file : files) {
    ParameterRun run;
    {
      // Released for one run at a time, and held again before the failure is raised.
      py::gil_scoped_release released;
      run = RunParameterFile(file, options, &written);
    }
    if (run.failure) {
      // A copy is changed so that the kind of failure stays as it was and the message gains the
      // file. Files of earlier runs stay on disk, though their list is lost with the exception,
      // hence the added remark.
      Failure failure = *run.failure;
      failure.message = file + ": " + failure.message +
                        (all.empty() ? std::string() : " (the files of the earlier parameter files are written)");
      Raise(failure);
    }
    // Recorded after the failure check, so a failed run claims no name.
    written.emplace(run.name, file);
    all.insert(all.end(), run.files.begin(), run.files.end());
  }
  return all;
}

}  // namespace

void BindParameterRuns(py::module_& module) {
  module.def(
      "run_parameter_files",
      [](const py::object& paths, const fs::path& out, bool nameFromFile, unsigned threads) {
        // The function takes threads before nameFromFile, the lambda the other way round. bool and
        // unsigned convert into each other silently, so a mix-up here would compile.
        return RunParameterFile(paths, out, threads, nameFromFile);
      },
      py::arg("files"), py::arg("out"), py::kw_only(), py::arg("name_from_file") = true, py::arg("threads") = 0u,
      "run_parameter_files(files, out, *, name_from_file=True, threads=0) -> list[pathlib.Path]\n\n"
      "A sweep: run_parameter_file over a list of parameter files, each run's files named after its\n"
      "parameter file by default (sweep/f10.pfc -> out/f10.ex ...), as 'tavora-calc run\n"
      "--name-from-file' does.");

  // Bound directly, so the names follow the parameter order of RunParameterFile. threads stands
  // before kw_only() and may be given as the third positional argument, unlike in
  // run_parameter_files.
  module.def("run_parameter_file", &RunParameterFile, py::arg("path"), py::arg("out"), py::arg("threads") = 0u,
             py::kw_only(), py::arg("name_from_file") = false,
             "run_parameter_file(path, out, threads=0, *, name_from_file=False) -> list[pathlib.Path]\n\n"
             "Opens the parameter file (or each of a list of them) as the window's Open does and runs\n"
             "Calculation with its field files in the folder out, as 'tavora-calc run --out OUT PATH...'\n"
             "does; returns the files written. The files take the name composed from polarization, m, n\n"
             "and sub name; name_from_file=True names them after the parameter file instead\n"
             "(sweep/f10.pfc -> out/f10.ex ...), as --name-from-file does: use it for sweeps, whose files\n"
             "differ in frequency or size but compose one name. A second file of one call whose outputs\n"
             "would take the name of an earlier one's is refused rather than overwriting them; separate\n"
             "calls (a Dask or multiprocessing map) into one folder need name_from_file=True.\n"
             "Raises ValueError with the file and the reason when one fails.");
}

}  // namespace tavora::python
