// The Python module tavora: the same core as the window and tavora-calc. field_maps() enters
// a run as numbers (app/moderun.h derives its inputs as the window's Calculation does), so
// its arrays are the field files' own numbers without a file written; run_parameter_file()
// runs a parameter file as the window opens and runs it. This file only converts arguments
// into the typed inputs of a run, failures into exceptions, and kept values into arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <complex>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/afterrun.h"
#include "app/moderun.h"
#include "app/runsession.h"
#include "app/parameterrun.h"
#include "common/failure.h"
#include "common/numtext.h"
#include "common/version.h"
#include "fieldview/fieldrecord.h"
#include "fieldview/unitpower.h"
#include "modemath/eigenvalue.h"
#include "modemath/modechart.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace tavora::python {
namespace {

// One row of the mode table, or of the mode chart of a guide.
struct ModeRecord {
  std::string family;
  int m = 0;
  int n = 0;
  double u = 0;
  std::optional<double> cutoffMm, guideMm, cutoffGhz;
  std::optional<bool> propagates;
  std::string degenerate;
};

std::vector<ModeRecord> Modes(std::optional<double> diameterMm, std::optional<double> frequencyGhz, bool propagating) {
  if (diameterMm.has_value() != frequencyGhz.has_value()) {
    throw py::value_error("diameter_mm and frequency_ghz go together: give both or neither");
  }
  if (!diameterMm) {
    if (propagating) throw py::value_error("propagating needs diameter_mm and frequency_ghz");
    std::vector<ModeRecord> rows;
    for (const ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
      for (const EigenRow& row : EigenRows(family))
        rows.push_back({ModeFamilyName(family), row.m, row.n, row.u, {}, {}, {}, {}, {}});
    }
    return rows;
  }
  if (!(*diameterMm > 0.0)) throw py::value_error("diameter_mm must be above 0");
  if (!(*frequencyGhz > 0.0)) throw py::value_error("frequency_ghz must be above 0");
  std::vector<ModeRecord> rows;
  for (const ModeChartEntry& e : ModeChart(*diameterMm, *frequencyGhz, propagating, ModeChartOrder::Table)) {
    rows.push_back({ModeFamilyName(e.family), e.row.m, e.row.n, e.row.u, e.cutoffMm, e.guideMm, e.cutoffGhz,
                    e.propagates, e.degenerate});
  }
  return rows;
}

// A Python number as the double it is; a text as the box would read it (the whole text a
// number, or the box's message). box names the box in the message, as the window names it.
double NumberOf(const py::handle& value, const char* argument, const char* box) {
  if (py::isinstance<py::bool_>(value)) throw py::type_error(std::string(argument) + " must be a number or a text");
  if (py::isinstance<py::str>(value)) {
    if (std::optional<double> v = StrictNumber(value.cast<std::string>())) return *v;
    throw py::value_error(std::string(box) + " is not a number");
  }
  if (py::hasattr(value, "__index__") || py::isinstance<py::float_>(value) || py::hasattr(value, "__float__")) {
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
  }
  throw py::type_error(std::string(argument) + " must be a number or a text");
}

// A failure of the core as the Python exception of its kind: MemoryError for memory, and
// ValueError, with the window's message, for every failure of a run (the module's functions
// have raised ValueError for a run that fails since the first version; scripts catch it).
[[noreturn]] void Raise(const Failure& failure) {
  if (failure.kind == FailureKind::Memory) throw std::bad_alloc();
  throw py::value_error(failure.message);
}

// The inputs of a request, or the window's refusal raised.
FieldRunInputs InputsOf(const ModeRequest& request) {
  std::variant<FieldRunInputs, Failure> inputs = InputsOfMode(request, "eigen=");
  if (const Failure* failure = std::get_if<Failure>(&inputs)) Raise(*failure);
  return std::get<FieldRunInputs>(std::move(inputs));
}

// A run of the inputs without the GIL; values only (no file) unless folder is given.
RunSessionOutcome Compute(const FieldRunInputs& in, const std::optional<fs::path>& folder, unsigned threads) {
  RunSessionOptions options;
  options.threads = threads;
  options.waitForOtherRuns = true;
  options.checkPower = true;
  options.keepValues = !folder;
  options.writeFiles = folder.has_value();
  if (folder) options.folder = *folder;
  FieldRunObserver quiet;
  Value bessel;
  py::gil_scoped_release released;
  return RunFieldSession(in, options, quiet, bessel);
}

// The five maps of one run, as the field files hold them.
class FieldMaps {
 public:
  FieldMaps(ModeRequest request, unsigned threads, std::shared_ptr<const FieldRunRecord> record, UnitPowerCheck power)
      : request_(std::move(request)), threads_(threads), record_(std::move(record)), power_(std::move(power)) {}

  int Size() const { return record_->size; }
  double CellMm() const { return record_->CellMm(); }
  double UnitPowerValue() const { return power_.power; }
  bool PowerOk() const { return power_.ok; }
  std::string PowerText() const { return power_.text; }
  std::string Mode() const { return record_->ModeName(); }
  std::string Polarization() const { return record_->inputs.polarization; }
  double EigenValue() const { return record_->inputs.u; }
  double PhaseDegrees() const { return record_->PhaseDegrees(); }
  std::vector<std::string> Components() const {
    std::vector<std::string> codes;
    for (const FieldComponentGrid& g : record_->components) codes.emplace_back(ComponentCode(g.component));
    return codes;
  }

  // The component's values as a read-only complex64 array over the record's own memory,
  // which the array keeps alive; None for a component the run does not have.
  py::object Array(Component c) const {
    const FieldComponentGrid* grid = record_->Find(c);
    if (grid == nullptr) return py::none();
    auto* holder = new std::shared_ptr<const FieldRunRecord>(record_);
    py::capsule base(holder, [](void* p) { delete static_cast<std::shared_ptr<const FieldRunRecord>*>(p); });
    const auto n = static_cast<py::ssize_t>(record_->size);
    const auto item = static_cast<py::ssize_t>(sizeof(std::complex<float>));
    py::array_t<std::complex<float>> array({n, n}, {n * item, item}, grid->values.data(), base);
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
  }
  py::object Item(const std::string& code) const {
    for (const Component c : {Component::EX, Component::EY, Component::EZ, Component::HX, Component::HY, Component::HZ}) {
      if (ComponentCode(c) == code) {
        py::object a = Array(c);
        if (!a.is_none()) return a;
      }
    }
    throw py::key_error("this run has no component " + code + "; it has " + py::str(py::cast(Components())).cast<std::string>());
  }

  std::vector<fs::path> Write(const fs::path& folder, const std::string& sub) const {
    ModeRequest request = request_;
    request.subName = sub;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw py::value_error(folder.string() + " is not a folder");
    const RunSessionOutcome run = Compute(InputsOf(request), folder, threads_);
    if (run.failure) Raise(*run.failure);
    return run.files;
  }

  std::string Repr() const {
    return "<tavora.FieldMaps " + Mode() + " " + std::to_string(Size()) + "x" + std::to_string(Size()) + ", " +
           power_.text + ">";
  }

 private:
  ModeRequest request_;
  unsigned threads_;
  std::shared_ptr<const FieldRunRecord> record_;
  UnitPowerCheck power_;
};

FieldMaps ComputeFieldMaps(const std::string& pol, const py::object& m, const py::object& n, const py::object& diameter,
                           const py::object& frequency, const py::object& grid, const py::object& radius,
                           const py::object& cx, const py::object& cy, const py::object& phase,
                           const py::object& distance, const py::object& eigen, unsigned threads) {
  bool known = false;
  for (const char* code : {"OTE", "OTM", "XTE", "XTM"}) known = known || pol == code;
  if (!known) throw py::value_error("pol must be OTE, OTM, XTE or XTM, not '" + pol + "'");
  ModeRequest request;
  request.polarization = pol;
  request.m = NumberOf(m, "m", "Azimuthal Mode Number");
  request.n = NumberOf(n, "n", "Radial Mode Number");
  request.diameterMm = NumberOf(diameter, "diameter_mm", "Real WG Diameter");
  request.frequencyGHz = NumberOf(frequency, "frequency_ghz", "Frequency");
  request.screenSize = NumberOf(grid, "grid", "Screen Size");
  request.radius = NumberOf(radius, "radius", "WG Radius");
  request.centerX = NumberOf(cx, "cx", "WG Center X");
  request.centerY = NumberOf(cy, "cy", "WG Center Y");
  request.phaseDeg = NumberOf(phase, "phase_deg", "Phase");
  request.distanceMm = NumberOf(distance, "distance_mm", "Distance");
  if (!eigen.is_none()) request.eigenValue = NumberOf(eigen, "eigen", "Eigen Value Umn");

  const RunSessionOutcome run = Compute(InputsOf(request), std::nullopt, threads);
  if (run.failure) Raise(*run.failure);
  if (!run.record || !run.power) {
    throw py::value_error("a grid above " + std::to_string(kMaxRecordedGridSize) + " x " +
                          std::to_string(kMaxRecordedGridSize) + " is not kept in memory; use write() or tavora-calc");
  }
  return FieldMaps(std::move(request), threads, run.record, *run.power);
}

std::vector<fs::path> RunParameterFile(const py::object& paths, const fs::path& out, unsigned threads,
                                       bool nameFromFile) {
  std::error_code ec;
  if (!fs::is_directory(out, ec)) throw py::value_error(out.string() + " is not a folder");
  std::vector<std::string> files;
  if (py::isinstance<py::str>(paths) || py::hasattr(paths, "__fspath__")) {
    files.push_back(paths.cast<fs::path>().string());
  } else {
    for (const py::handle item : paths)
      files.push_back(py::reinterpret_borrow<py::object>(item).cast<fs::path>().string());
  }
  ParameterRunOptions options;
  options.folder = out;
  options.threads = threads;
  options.nameFromFile = nameFromFile;
  std::map<std::string, std::string> written;
  std::vector<fs::path> all;
  for (const std::string& file : files) {
    ParameterRun run;
    {
      py::gil_scoped_release released;
      run = RunParameterFile(file, options, &written);
    }
    if (!run.ok) {
      throw py::value_error(file + ": " + run.message +
                            (all.empty() ? std::string() : " (the files of the earlier parameter files are written)"));
    }
    written.emplace(run.name, file);
    all.insert(all.end(), run.files.begin(), run.files.end());
  }
  return all;
}

}  // namespace
}  // namespace tavora::python

PYBIND11_MODULE(tavora, module) {
  using namespace tavora::python;
  using tavora::Component;
  module.doc() =
      "Field patterns of the guided modes of a smooth circular metal waveguide.\n\n"
      "The same core as the Tavora window and tavora-calc: field_maps() computes one TE or TM\n"
      "mode on an N x N grid exactly as the window's Calculation does, modes() lists the\n"
      "built-in eigenvalue table or the mode chart of a guide, and run_parameter_file() runs a\n"
      "parameter file as 'tavora-calc run' does.";
  module.attr("__version__") = std::string(tavora::kVersion);

  py::class_<ModeRecord>(module, "Mode",
                         "One mode of the eigenvalue table; with a diameter and a frequency also its\n"
                         "wavelengths in that guide (None otherwise).")
      .def_readonly("family", &ModeRecord::family, "'TE' or 'TM'.")
      .def_readonly("m", &ModeRecord::m, "Azimuthal mode number.")
      .def_readonly("n", &ModeRecord::n, "Radial mode number.")
      .def_readonly("u", &ModeRecord::u, "Eigenvalue: the n-th zero of J'_m (TE) or J_m (TM).")
      .def_readonly("cutoff_mm", &ModeRecord::cutoffMm, "Cutoff wavelength in mm, pi D / u.")
      .def_readonly("guide_mm", &ModeRecord::guideMm,
                    "Guide wavelength in mm; None at or below cutoff (and without a guide).")
      .def_readonly("cutoff_ghz", &ModeRecord::cutoffGhz, "Cutoff frequency in GHz.")
      .def_readonly("propagates", &ModeRecord::propagates,
                    "Whether the mode propagates (cutoff >= free-space wavelength): a calculation runs.")
      .def_readonly("degenerate", &ModeRecord::degenerate,
                    "The mode of the other family with the same eigenvalue ('TM11' beside TE01), or ''.")
      .def("__repr__", [](const ModeRecord& r) {
        return "<tavora.Mode " + r.family + std::to_string(r.m) + "," + std::to_string(r.n) +
               " u=" + py::repr(py::float_(r.u)).cast<std::string>() + ">";
      });

  module.def("modes", &Modes, py::arg("diameter_mm") = py::none(), py::arg("frequency_ghz") = py::none(),
             py::arg("propagating") = false,
             "modes(diameter_mm=None, frequency_ghz=None, propagating=False) -> list[Mode]\n\n"
             "The built-in eigenvalue table, TE rows then TM rows, as 'tavora-calc modes' lists it.\n"
             "With diameter_mm and frequency_ghz each mode also gets its cutoff and guide wavelengths\n"
             "and whether it propagates; propagating=True keeps only the modes that do.\n"
             "Raises ValueError for one of the two without the other, or a value not above 0.");

  py::class_<FieldMaps>(module, "FieldMaps",
                        "The five field maps of one run, exactly the single-precision values of its field\n"
                        "files: each a read-only numpy.complex64 array of shape (N, N) indexed [i, j]\n"
                        "(i the column along x, j the row along y), so that maps.ex[i, j] is line i*N + j\n"
                        "of the body of the .ex file. A component the mode does not have is None.")
      .def_property_readonly(
          "ex", [](const FieldMaps& f) { return f.Array(Component::EX); }, "EX, complex64 (N, N).")
      .def_property_readonly(
          "ey", [](const FieldMaps& f) { return f.Array(Component::EY); }, "EY, complex64 (N, N).")
      .def_property_readonly(
          "ez", [](const FieldMaps& f) { return f.Array(Component::EZ); },
          "EZ, complex64 (N, N); TM modes only, None for TE.")
      .def_property_readonly(
          "hx", [](const FieldMaps& f) { return f.Array(Component::HX); }, "HX, complex64 (N, N).")
      .def_property_readonly(
          "hy", [](const FieldMaps& f) { return f.Array(Component::HY); }, "HY, complex64 (N, N).")
      .def_property_readonly(
          "hz", [](const FieldMaps& f) { return f.Array(Component::HZ); },
          "HZ, complex64 (N, N); TE modes only, None for TM.")
      .def("__getitem__", &FieldMaps::Item, py::arg("code"),
           "The component of this code ('EX' ... 'HZ'); KeyError for one the run does not have.")
      .def_property_readonly("components", &FieldMaps::Components,
                             "The codes of the run's five components in the order it wrote them.")
      .def_property_readonly("size", &FieldMaps::Size, "N, the side of the grid.")
      .def_property_readonly("cell_mm", &FieldMaps::CellMm, "The width of a grid cell in mm: D / (2 R).")
      .def_property_readonly("unit_power", &FieldMaps::UnitPowerValue,
                             "The power through the guide in W, cell area times the sum of\n"
                             "Re(EX conj(HY) - EY conj(HX)): 1 for a well-sampled mode.")
      .def_property_readonly("power_ok", &FieldMaps::PowerOk, "Whether unit_power is within 1% of 1.")
      .def_property_readonly("power_text", &FieldMaps::PowerText,
                             "The unit-power check as tavora-calc prints it: 'unit power: 0.9992 (within 1%)',\n"
                             "or the likely cause when it is off.")
      .def_property_readonly("mode", &FieldMaps::Mode, "The mode's name, as 'OTE11'.")
      .def_property_readonly("polarization", &FieldMaps::Polarization, "OTE, OTM, XTE or XTM.")
      .def_property_readonly("eigen", &FieldMaps::EigenValue, "The eigenvalue u the run used.")
      .def_property_readonly("phase_degrees", &FieldMaps::PhaseDegrees,
                             "The phase of the run's phase factor in degrees (phase plus propagation).")
      .def("write", &FieldMaps::Write, py::arg("folder"), py::arg("sub") = "",
           "write(folder, sub='') -> list[pathlib.Path]\n\n"
           "Writes the run's five field files into folder as the window's Calculation does (the\n"
           "composed names, ote11<sub>.ex ...), published together once complete, and returns them.\n"
           "Raises ValueError when folder is not a folder or the calculation fails.")
      .def("__repr__", &FieldMaps::Repr);

  module.def("field_maps", &ComputeFieldMaps, py::arg("pol"), py::arg("m"), py::arg("n"), py::kw_only(),
             py::arg("diameter_mm"), py::arg("frequency_ghz"), py::arg("grid"), py::arg("radius"), py::arg("cx"),
             py::arg("cy"), py::arg("phase_deg") = 0, py::arg("distance_mm") = 0, py::arg("eigen") = py::none(),
             py::arg("threads") = 0u,
             "field_maps(pol, m, n, *, diameter_mm, frequency_ghz, grid, radius, cx, cy, phase_deg=0,\n"
             "           distance_mm=0, eigen=None, threads=0) -> FieldMaps\n\n"
             "Computes one mode in memory, exactly as the window's Calculation does from boxes holding\n"
             "these values (a str must read as a number as a whole, blanks at its ends allowed). diameter_mm in mm,\n"
             "frequency_ghz in GHz, phase_deg in degrees, distance_mm in mm; grid is N for an N x N grid;\n"
             "radius, cx and cy are in grid cells. threads=0 uses every core; the GIL is released.\n\n"
             "pol: the angular variant and the family. OTE: HZ goes with cos(m phi); XTE: with sin(m phi);\n"
             "OTM: EZ goes with sin(m phi); XTM: with cos(m phi). For m = 0 the sin variants are zero\n"
             "everywhere and refused: TE0n is OTE, TM0n is XTM.\n\n"
             "The eigenvalue u is looked up: the built-in table (zeros below 50), else the wide table of\n"
             "zeros below 100. eigen is for a mode beyond both; for a tabulated mode an eigen other than\n"
             "the table's value is refused (the calculation would take the table's value for the fields\n"
             "while its wavelengths took the typed one).\n"
             "Raises ValueError with tavora-calc's message when the window would refuse the run.");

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
