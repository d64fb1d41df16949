// The Python module tavora: the same core as the window and tavora-calc. field_maps() enters
// a run as numbers (app/moderun.h derives its inputs as the window's Calculation does), so
// its arrays are the field files' own numbers without a file written; run_parameter_file()
// runs a parameter file as the window opens and runs it. This file only converts arguments
// into the typed inputs of a run, failures into exceptions, and kept values into arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>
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
#include "app/parameterrun.h"
#include "app/runsession.h"
#include "common/failure.h"
#include "common/numtext.h"
#include "common/version.h"
#include "failures.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/fieldrecord.h"
#include "fieldrecord/rotating.h"
#include "fieldrecord/unitpower.h"
#include "modemath/eigenvalue.h"
#include "modemath/modechart.h"
#include "modemath/modecontent.h"
#include "modemath/widetable.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace tavora::python {

// The mode table and the mode chart: modes() and its Mode rows (python/modes.cpp).
void BindModes(py::module_& module);
// run_parameter_file() and run_parameter_files(), as 'tavora-calc run' (python/parameterruns.cpp).
void BindParameterRuns(py::module_& module);
// FieldMaps.field_at: the mode at any points (python/fieldat.cpp).
py::dict FieldAt(const FieldRunRecord& record, const py::object& xMm, const py::object& yMm, bool asFiles);
// A const at namespace scope has internal linkage by default, so the definition must be extern as
// well or the module does not link. The pointer is read while the module is being set up, when
// field_at is bound.
extern const char* const kFieldAtDoc;
// replay(), as 'tavora-calc replay' (python/replay.cpp).
void BindReplay(py::module_& module);
// The mode content from intensity images alone: decompose_intensity() (python/intensity.cpp).
void BindIntensity(py::module_& module);
void BindRadiate(py::module_& module);

namespace {

// A Python number as the double it is; a text as the box would read it (the whole text a
// number, or the box's message). box names the box in the message, as the window names it.
double NumberOf(const py::handle& value, const char* argument, const char* box) {
  // bool comes first because it is a subclass of int in Python: True has __index__ and would
  // otherwise pass below as 1.0.
  if (py::isinstance<py::bool_>(value)) throw py::type_error(std::string(argument) + " must be a number or a text");
  if (py::isinstance<py::str>(value)) {
    // The text path gives a ValueError and the wrong type a TypeError, so a caller can tell a
    // mistyped number from an argument of the wrong kind.
    if (std::optional<double> v = StrictNumber(value.cast<std::string>())) return *v;
    throw py::value_error(std::string(box) + " is not a number (" + argument + ")");
  }
  // __index__ takes int and the NumPy integers, __float__ takes such types as Decimal, Fraction
  // and the NumPy floats. An object with neither falls through to the TypeError.
  if (py::hasattr(value, "__index__") || py::isinstance<py::float_>(value) || py::hasattr(value, "__float__")) {
    // The conversion is Python's own float(), so its errors reach the caller unchanged, such as
    // the OverflowError for an int too large for a double. Neither range nor wholeness is checked
    // here: 1.5, nan and inf pass as they are.
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
  }
  throw py::type_error(std::string(argument) + " must be a number or a text");
}

// The inputs of a request, or the window's refusal raised.
// The argument of field_maps that stands for a box of the window, or nothing.
const char* ArgumentOfBox(std::string_view box) {
  // The names must match the subject of a Failure to the letter. Apart from Polarization they are
  // the same texts that ComputeFieldMaps hands to NumberOf, so a box renamed in one place has to
  // be renamed in both. The arguments are string literals, so the returned pointer stays valid for
  // the life of the module.
  constexpr std::pair<std::string_view, const char*> kBoxes[] = {
      {"Polarization", "pol"},
      {"Azimuthal Mode Number", "m"},
      {"Radial Mode Number", "n"},
      {"Eigen Value Umn", "eigen"},
      {"Real WG Diameter", "diameter_mm"},
      {"Frequency", "frequency_ghz"},
      {"Screen Size", "grid"},
      {"WG Radius", "radius"},
      {"WG Center X", "cx"},
      {"WG Center Y", "cy"},
      {"Phase", "phase_deg"},
      {"Distance", "distance_mm"},
  };
  for (const auto& [name, argument] : kBoxes) {
    if (box == name) return argument;
  }
  // No match is no error: the caller then raises the failure without an argument added.
  return nullptr;
}

// The window's refusal, with the argument named when the box at fault stands for one:
// "Screen Size must be 2 to 32768 (grid)".
[[noreturn]] void RaiseNamingTheArgument(const Failure& failure) {
  // The failure is const and may be used by the caller, so the argument is added to a copy. Both
  // ways out must throw, since the function is declared noreturn.
  if (const char* argument = ArgumentOfBox(failure.subject)) {
    Failure named = failure;
    named.message += std::string(" (") + argument + ")";
    Raise(named);
  }
  Raise(failure);
}

// Both ComputeFieldMaps and FieldMaps::Write come through here, so a request is checked by the
// same rules when its fields are computed and when its files are named. Call it with the GIL held,
// because a refusal leaves as a Python exception.
FieldRunInputs InputsOf(const ModeRequest& request) {
  std::variant<FieldRunInputs, Failure> inputs = InputsOfMode(request, "eigen=");
  if (const Failure* failure = std::get_if<Failure>(&inputs)) RaiseNamingTheArgument(*failure);
  return std::get<FieldRunInputs>(std::move(inputs));
}

// A run of the inputs without the GIL: the values only, kept in memory, no file written.
RunSessionOutcome Compute(const FieldRunInputs& in, unsigned threads) {
  RunSessionOptions options;
  options.threads = threads;
  // ComputeFieldMaps dereferences run.power and hands on run.record without testing them, and it
  // relies on this option and the next one for that. Turning either off here means adding a test
  // there.
  options.checkPower = true;
  options.keepValues = true;
  options.writeFiles = false;
  FieldRunObserver quiet;
  Value bessel;
  // Declared last so that it is destroyed first: the GIL is back before the other locals go. The
  // run works on plain C++ inputs only, which is what allows other Python threads to go on
  // meanwhile.
  py::gil_scoped_release released;
  return RunFieldSession(in, options, quiet, bessel);
}

// The run's field files computed into folder, without the GIL.
RunSessionOutcome WriteRun(const FieldRunInputs& in, const fs::path& folder, unsigned threads) {
  // Unlike Compute this leaves writeFiles and keepValues at their defaults and gives a folder.
  // FieldMaps::Write uses it only when the kept values could not be written out directly.
  RunSessionOptions options;
  options.threads = threads;
  // Set for this writing run only; Compute writes no file and leaves the option at its default.
  options.waitForOtherRuns = true;
  options.folder = folder;
  FieldRunObserver quiet;
  Value bessel;
  // This takes the GIL off itself, so a caller must hold it: releasing it twice in one thread is a
  // fatal error in Python.
  py::gil_scoped_release released;
  return RunFieldSession(in, options, quiet, bessel);
}

// The five maps of one run, as the field files hold them.
class FieldMaps {
 public:
  // record: the maps handed out; files: the values of the run's own field files, the same
  // record but for a rotating mode, whose field files stay the single variant's.
  FieldMaps(ModeRequest request, unsigned threads, std::shared_ptr<const FieldRunRecord> record, UnitPowerCheck power,
            std::shared_ptr<const FieldRunRecord> files)
      : request_(std::move(request)),
        threads_(threads),
        record_(std::move(record)),
        files_(std::move(files)),
        power_(std::move(power)) {}

  // The getters from here on read the record, which holds what the run used, while Request() gives
  // back what the caller asked for.
  int Size() const { return record_->size; }
  double CellMm() const { return record_->CellMm(); }
  double UnitPowerValue() const { return power_.power; }
  bool PowerOk() const { return power_.ok; }
  std::string PowerText() const { return power_.text; }
  std::string Mode() const { return record_->ModeName(); }
  std::string Polarization() const { return record_->inputs.polarization; }
  // Taken from the run's inputs because the request has an eigenvalue only when the caller passed
  // eigen.
  double EigenValue() const { return record_->inputs.u; }
  double PhaseDegrees() const { return record_->PhaseDegrees(); }
  // The codes follow the order of the record's components, not the fixed order that Item searches
  // in.
  std::vector<std::string> Components() const {
    std::vector<std::string> codes;
    for (const FieldComponentGrid& g : record_->components) codes.emplace_back(ComponentCode(g.component));
    return codes;
  }

  // The component's values as a read-only complex64 array over the record's own memory,
  // which the array keeps alive; None for a component the run does not have. The record
  // holds point (i, j) at i N + j (the field file's order, i along x); the array is the view
  // [j, i], rows along y and columns along x, as an image is laid out, so that imshow with
  // origin="lower" shows the field as the preview does.
  py::object Array(Component c) const {
    // A TE run has no EZ and a TM run no HZ, so a null here is an ordinary answer and becomes None
    // rather than an exception.
    const FieldComponentGrid* grid = record_->Find(c);
    if (grid == nullptr) return py::none();
    // The capsule owns a heap copy of the shared_ptr, and the array owns the capsule as its base.
    // An array kept after its FieldMaps is gone therefore still points at live memory, and the
    // record is freed with its last user.
    auto* holder = new std::shared_ptr<const FieldRunRecord>(record_);
    py::capsule base(holder, [](void* p) { delete static_cast<std::shared_ptr<const FieldRunRecord>*>(p); });
    const auto n = static_cast<py::ssize_t>(record_->size);
    const auto item = static_cast<py::ssize_t>(sizeof(std::complex<float>));
    // The strides do the transposing without a copy: a step in j moves one element, a step in i
    // moves n. With n = 4, element [1, 2] lies at 1 + 2 * 4 = 9, which is i N + j for i = 2, j =
    // 1. Giving a base is what keeps pybind11 from copying the values.
    py::array_t<std::complex<float>> array({n, n}, {item, n * item}, grid->values.data(), base);
    // pybind11 marks an array over a foreign base as writeable. The flag is cleared because the
    // memory belongs to a const record that other arrays, write(), export() and field_at share, so
    // an assignment in Python would change what they all see.
    py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return array;
  }

  // x of the columns and y of the rows in mm, from the guide's axis: (i - cx) D / (2 R).
  py::array_t<double> Axis(double centre) const {
    // Unlike the maps this is a fresh array that the caller may change. With a cell of 0.2 mm and
    // centre 50, column 0 is at (0 - 50) * 0.2 = -10 mm and column 50 at 0. The centre need not be
    // a whole number.
    const int n = record_->size;
    py::array_t<double> axis(n);
    auto out = axis.mutable_unchecked<1>();
    for (int k = 0; k < n; ++k) out(k) = (static_cast<double>(k) - centre) * CellMm();
    return axis;
  }
  // Columns go with centerX and rows with centerY, as the [j, i] layout of Array has it. Each read
  // of the property builds a new array.
  py::array_t<double> XMm() const { return Axis(record_->inputs.centerX); }
  py::array_t<double> YMm() const { return Axis(record_->inputs.centerY); }
  // The points inside the guide, [j, i] like the maps: r <= R with r as the generators take it.
  py::array_t<bool> Inside() const {
    const int n = record_->size;
    const FieldRunInputs& in = record_->inputs;
    py::array_t<bool> inside({n, n});
    auto out = inside.mutable_unchecked<2>();
    // The array is laid out by rows, so j is the outer index here, whereas the record's own values
    // run with i outside.
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const double dx = static_cast<double>(i) - in.centerX, dy = static_cast<double>(j) - in.centerY;
        // A point exactly on the wall counts as inside. With centre (50, 50) and radius 50, the
        // point i = 0, j = 50 is at distance 50, which is not above the radius, so it is true.
        out(j, i) = !(std::sqrt(dx * dx + dy * dy) > in.radius);
      }
    }
    return inside;
  }
  // The edges of the first and last pixels in mm, (x0, x1, y0, y1), for imshow's extent.
  py::tuple Extent() const {
    // Pixel centres sit on the coordinates of XMm and YMm, so the image reaches half a cell
    // further on each side. For N = 101, cx = 50 and a cell of 0.2 mm, x runs from -10 - 0.1 =
    // -10.1 to 10 + 0.1 = 10.1. Without the half cell imshow would draw the field slightly too
    // small and shifted against the axes.
    const double half = CellMm() / 2, last = static_cast<double>(record_->size - 1);
    const FieldRunInputs& in = record_->inputs;
    return py::make_tuple((0 - in.centerX) * CellMm() - half, (last - in.centerX) * CellMm() + half,
                          (0 - in.centerY) * CellMm() - half, (last - in.centerY) * CellMm() + half);
  }
  const ModeRequest& Request() const { return request_; }
  // Returned by reference, so it is valid only as long as this object or another owner keeps the
  // record.
  const FieldRunRecord& Record() const { return *record_; }
  // Codes are compared exactly, so 'ex' is not found. A valid code that the run lacks gives None
  // from Array, falls out of the loop and ends in the same KeyError as an unknown one.
  py::object Item(const std::string& code) const {
    for (const Component c :
         {Component::EX, Component::EY, Component::EZ, Component::HX, Component::HY, Component::HZ}) {
      if (ComponentCode(c) == code) {
        py::object a = Array(c);
        if (!a.is_none()) return a;
      }
    }
    // The components are shown as Python prints a list of str, so the message reads like ['EX',
    // 'EY', ...].
    throw py::key_error("this run has no component " + code + "; it has " +
                        py::str(py::cast(Components())).cast<std::string>());
  }

  std::vector<fs::path> Write(const fs::path& folder, const std::string& sub) const {
    // The sub name goes into a copy, so write() can be called repeatedly with different names and
    // the maps stay as they were.
    ModeRequest request = request_;
    request.subName = sub;
    std::error_code ec;
    // With an error code, is_directory answers false for a missing or unreadable path instead of
    // throwing, so such a path gives this ValueError too.
    if (!fs::is_directory(folder, ec)) throw py::value_error(folder.string() + " is not a folder");
    // The kept values written as the run writes them, byte for byte: no second calculation,
    // but for the rare values whose text they do not tell.
    const FieldRunInputs names = InputsOf(request);
    std::optional<RunSessionOutcome> written;
    {
      py::gil_scoped_release released;
      // files_ and not record_: for a rotating mode the field files are those of the single
      // variant, and writing record_ would put the rotating field under the single variant's
      // names.
      written = WriteKeptFieldFiles(*files_, names, folder, threads_);
    }
    // An empty result means the kept values could not give the files, so the run is computed anew.
    // This stands outside the block above because WriteRun releases the GIL itself.
    if (!written) written = WriteRun(names, folder, threads_);
    // Both ways of writing report through the same outcome, so one test covers them. After it
    // files holds the paths for the caller.
    if (written->failure) Raise(*written->failure);
    return written->files;
  }

  // The exports of these maps beside where their field files would go in folder, named after
  // the run (ote11.vti, ote11.co.ex.npy for a rotating mode), under the run's lock.
  std::vector<fs::path> Export(const fs::path& folder, const std::string& list) const {
    std::string error;
    // The list is parsed before the folder is looked at, so an unknown format is reported first
    // and nothing has been written by then.
    const std::optional<ExportFormats> formats = ParseExportFormats(list, error);
    if (!formats) throw py::value_error(error);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw py::value_error(folder.string() + " is not a folder");
    RunSessionOutcome exported;
    {
      py::gil_scoped_release released;
      // Here it is record_, where Write takes files_: exports of a rotating mode hold the rotating
      // maps themselves. The arguments are plain C++ objects, so the GIL can be off while the
      // files are written.
      exported = ExportDoneRun(*record_, *formats, std::nullopt, folder, threads_);
    }
    if (exported.failure) Raise(*exported.failure);
    return exported.files;
  }

  // The mode, the grid and the power check give a line such as <tavora.FieldMaps OTE11 101x101,
  // unit power: 0.9992 (within 1%)>. The power text is included so that a badly sampled run shows
  // at the prompt.
  std::string Repr() const {
    return "<tavora.FieldMaps " + Mode() + " " + std::to_string(Size()) + "x" + std::to_string(Size()) + ", " +
           power_.text + ">";
  }

 private:
  // The request as the caller made it, without a sub name. Write derives the inputs from it again,
  // and the Python properties for m, n, diameter and the like read it.
  ModeRequest request_;
  // The thread count given to field_maps(), used again by Write and Export.
  unsigned threads_;
  // Const and shared with the arrays handed to Python, which may outlive this object.
  std::shared_ptr<const FieldRunRecord> record_;
  // The same pointer as record_ unless the mode is rotating, so an ordinary run holds its values
  // once and a rotating one holds two records.
  std::shared_ptr<const FieldRunRecord> files_;
  // Belongs to record_, so for a rotating mode it is the check of the combined field.
  UnitPowerCheck power_;
};

// Every argument is converted and checked before the calculation starts, so a mistake costs no
// computing time. Numbers arrive as py::object because NumberOf also reads text; typed double
// parameters would have pybind11 refuse a str.
FieldMaps ComputeFieldMaps(const std::string& pol, const py::object& m, const py::object& n, const py::object& diameter,
                           const py::object& frequency, const py::object& grid, const py::object& radius,
                           const py::object& cx, const py::object& cy, const py::object& phase,
                           const py::object& distance, const py::object& eigen, unsigned threads,
                           const std::optional<std::string>& rotating) {
  bool known = false;
  // The comparison is exact, so 'ote' is refused.
  for (const char* code : {"OTE", "OTM", "XTE", "XTM"}) known = known || pol == code;
  if (!known) throw py::value_error("pol must be OTE, OTM, XTE or XTM, not '" + pol + "'");
  ModeRequest request;
  request.polarization = pol;
  // Arguments are converted in this order and the first bad one raises, so only one is named at a
  // time. Limits that belong to the run, such as the range of the grid, are left to InputsOf.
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
  // None leaves the request without an eigenvalue, which is how the run knows to look it up. A
  // number passed here is kept apart from that case, even when it equals the table's value.
  if (!eigen.is_none()) request.eigenValue = NumberOf(eigen, "eigen", "Eigen Value Umn");

  std::optional<Rotation> rotation;
  if (rotating) {
    // ParseRotation gives nothing for an unknown word, and this is tested at once so that rotation
    // is empty below only when no rotating mode was asked for.
    rotation = ParseRotation(*rotating);
    if (!rotation) throw py::value_error("rotating takes 'co' or 'counter', not '" + *rotating + "'");
    // Tested here rather than after the run, because a rotating mode needs two angular variants
    // and the first calculation would be wasted.
    if (!(request.m >= 1)) throw py::value_error("rotating needs m >= 1: a mode with m = 0 has one angular variant");
  }
  const FieldRunInputs inputs = InputsOf(request);
  // For a rotating mode this is the variant that pol names. It is kept to the end, since it serves
  // as half of the combination and as the source of write().
  const RunSessionOutcome run = Compute(inputs, threads);
  // A values-only run that succeeds has kept its values and checked its power.
  if (run.failure) Raise(*run.failure);
  // The same record is passed twice, as the maps and as the values of the field files. Only the
  // shared_ptr is copied, not the grids.
  if (!rotation) return FieldMaps(std::move(request), threads, run.record, *run.power, run.record);
  // The rotating mode from both variants, in memory as the run's own values are.
  std::optional<FieldRunRecord> rotatingRecord;
  {
    py::gil_scoped_release released;
    FieldRunRecord other;
    std::string error;
    // This is a second calculation over the same grid, so a rotating mode costs about twice the
    // time of a single one. other lives only in this block, and its grids are freed as soon as the
    // combination is made.
    if (!RecordOtherVariant(inputs, threads, other, error)) {
      // When the throw unwinds, held gives the GIL up again first and released then takes it back,
      // so pybind11 turns the exception into a Python one with the GIL held.
      py::gil_scoped_acquire held;
      throw py::value_error(error);
    }
    // Both variants are read and a new record is made, so run.record is unchanged and can still
    // serve as the field files' values.
    rotatingRecord = RotatingRecord(*run.record, other, *rotation);
  }
  // Outside the block, where the GIL is held again. An empty result means the two records could
  // not be combined.
  if (!rotatingRecord) throw py::value_error("the two variants of the run do not match");
  // The power is worked out from the combined values and stored while the record can still be
  // changed; below it is moved into a const one. unit_power, power_ok and power_text therefore
  // speak of the rotating field and not of the first variant.
  rotatingRecord->unitPower = UnitPower(*rotatingRecord);
  const UnitPowerCheck power = CheckUnitPower(*rotatingRecord);
  // The rotating record is moved, not copied, since its grids can be large. run.record goes last
  // as the field files' values, which is where the two pointers of FieldMaps differ.
  return FieldMaps(std::move(request), threads, std::make_shared<const FieldRunRecord>(std::move(*rotatingRecord)),
                   power, run.record);
}

// A complex (N, N) array laid out as an image, [j, i], into the grid order i N + j.
std::vector<std::complex<double>> GridOfImage(const py::object& object, const char* name, int& n) {
  // forcecast lets real arrays, complex64 and nested lists in by converting them to complex128.
  // ensure clears Python's error and gives an empty object when that fails, so the caller sees the
  // message below instead of NumPy's.
  const auto array = py::array_t<std::complex<double>, py::array::forcecast>::ensure(object);
  // The order of the tests matters: the number of dimensions is known to be 2 before shape(1) is
  // asked for, which would throw on a 1-D array.
  if (!array || array.ndim() != 2 || array.shape(0) != array.shape(1)) {
    throw py::value_error(std::string(name) + " must be a square 2-D array of complex numbers");
  }
  const auto side = static_cast<int>(array.shape(0));
  // n is both input and output. It is 0 for the first grid, which sets it, and the second grid
  // must then have the same side; this is why the message speaks of ex.
  if (n != 0 && side != n) throw py::value_error(std::string(name) + " differs in shape from ex");
  n = side;
  const auto view = array.unchecked<2>();
  const auto size = static_cast<std::size_t>(n);
  std::vector<std::complex<double>> grid(size * size);
  for (py::ssize_t i = 0; i < n; ++i) {
    // The indices change places here, undoing the layout of FieldMaps::Array. With n = 3 the
    // element [1, 2] of the image goes to 2 * 3 + 1 = 7. The result is a copy, so the caller's
    // array is no longer needed once the GIL is released.
    for (py::ssize_t j = 0; j < n; ++j)
      grid[static_cast<std::size_t>(i) * size + static_cast<std::size_t>(j)] = view(j, i);
  }
  return grid;
}

// The mode content of a run's maps, or of EX and EY arrays ([j, i], as the maps are), as
// 'tavora-calc decompose' computes it.
py::dict Decompose(const py::object& fields, double diameterMm, double frequencyGhz, std::optional<double> cellMm,
                   std::optional<double> cx, std::optional<double> cy, std::size_t maxModes, unsigned threads) {
  // Written as a negated comparison so that nan is refused along with zero and negative values;
  // diameterMm <= 0 would let it through. The frequency is tested the same way.
  if (!(diameterMm > 0.0)) throw py::value_error("diameter_mm must be above 0");
  if (!(frequencyGhz > 0.0)) throw py::value_error("frequency_ghz must be above 0");
  TransverseFieldGrid grid;
  // FieldMaps is tested first because it carries its own geometry, while a bare pair needs it from
  // the arguments.
  if (py::isinstance<FieldMaps>(fields)) {
    const FieldMaps& maps = fields.cast<const FieldMaps&>();
    // Array gives the image view and GridOfImage turns it back into the record's order, widening
    // to double on the way. For a rotating mode these are the rotating maps.
    grid.ex = GridOfImage(maps.Array(Component::EX), "ex", grid.n);
    grid.ey = GridOfImage(maps.Array(Component::EY), "ey", grid.n);
    // A cell or axis given by the caller wins over the one in the maps, each on its own. The
    // diameter and frequency are not taken from the maps at all, so the field can be decomposed
    // for another guide or frequency.
    grid.cellMm = cellMm.value_or(maps.CellMm());
    grid.centerX = cx.value_or(maps.Request().centerX);
    grid.centerY = cy.value_or(maps.Request().centerY);
  } else {
    // Any sequence of length two will do: a tuple, a list, or one array of shape (2, N, N), whose
    // items are the two grids. The type is tested first because len() raises on an object without
    // a length.
    if (!py::isinstance<py::sequence>(fields) || py::len(fields) != 2) {
      throw py::value_error("fields must be FieldMaps or a pair (ex, ey) of arrays");
    }
    // Arrays say nothing of their scale or axis, so all three must be given; a guessed centre
    // would give a wrong mode content without any error.
    if (!cellMm || !cx || !cy) throw py::value_error("arrays need cell_mm, cx and cy");
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(fields);
    grid.ex = GridOfImage(pair[0], "ex", grid.n);
    grid.ey = GridOfImage(pair[1], "ey", grid.n);
    grid.cellMm = *cellMm;
    grid.centerX = *cx;
    grid.centerY = *cy;
  }
  // The grid is checked against the guide before the mode list is built, and with the GIL held
  // because a refusal is raised from here.
  if (std::optional<std::string> refusal = CheckModeContentGrid(grid, diameterMm)) throw py::value_error(*refusal);
  // Declared outside the block so that the result outlives it: the fields are computed on without
  // the GIL, but the dicts below are Python objects and need it.
  ModeContent content;
  {
    py::gil_scoped_release released;
    content =
        DecomposeModes(grid, diameterMm, frequencyGhz, PropagatingModes(diameterMm, frequencyGhz, maxModes), threads);
  }
  py::list modes;
  // Rows keep the order in which DecomposeModes returned them; nothing is sorted here.
  for (const ModeAmplitude& a : content.modes) {
    py::dict row;
    row["family"] = ModeFamilyName(a.mode.family);
    row["m"] = a.mode.m;
    row["n"] = a.mode.n;
    row["polarization"] = PolarizationCodeOf(a.mode);
    row["amplitude"] = a.amplitude;
    row["power_w"] = a.powerW;
    row["fraction"] = a.fraction;
    modes.append(row);
  }
  // The totals stand beside the rows because the modes alone do not tell how much of the field
  // they explain. The key names are what Python code looks up, so renaming one breaks callers.
  py::dict result;
  result["modes"] = modes;
  result["total_power_w"] = content.totalPowerW;
  result["residual_power_w"] = content.residualPowerW;
  result["residual_fraction"] = content.residualFraction;
  result["outside_fraction"] = content.outsideFraction;
  return result;
}

}  // namespace
}  // namespace tavora::python

// The first argument must equal the name of the extension file that Python imports, since it forms
// the entry point PyInit_tavora. The body runs once on the first import, and an exception in it
// makes the import fail.
PYBIND11_MODULE(tavora, module) {
  using namespace tavora::python;
  using tavora::Component;
  module.doc() =
      "Field patterns of the guided modes of a smooth circular metal waveguide.\n\n"
      "The same core as the Tavora window and tavora-calc: field_maps() computes one TE or TM\n"
      "mode on an N x N grid exactly as the window's Calculation does, modes() lists the\n"
      "built-in eigenvalue table or the mode chart of a guide, and run_parameter_file() runs a\n"
      "parameter file as 'tavora-calc run' does.\n\n"
      "Failures raise ValueError naming the argument at fault, or one of its two subclasses:\n"
      "tavora.FileError (also an OSError) for a file or folder that cannot be read or written,\n"
      "tavora.RefusedError for valid inputs that the run will not take (a mode cut off at the\n"
      "frequency, a polarization whose field is zero, another run holding the name).";
  module.attr("__version__") = std::string(tavora::kVersion);

  BindExceptionTypes(module);
  BindModes(module);
  BindReplay(module);
  BindIntensity(module);
  BindRadiate(module);

  // No constructor is bound, so Python gets a FieldMaps only from field_maps(), and its record is
  // set from the start. The class is registered ahead of the functions that use it, because
  // pybind11 writes a function's signature when it is defined and would show the bare C++ type
  // name for a class it does not know yet.
  py::class_<FieldMaps>(module, "FieldMaps",
                        "The five field maps of one run, exactly the single-precision values of its field\n"
                        "files, in r.m.s. V/mm (E) and A/mm (H) for 1 W: each a read-only numpy.complex64\n"
                        "array of shape (N, N) laid out as an image, [j, i] with the row j along y and the\n"
                        "column i along x, so that maps.ex[j, i] is line i*N + j of the body of the .ex file\n"
                        "and plt.imshow(abs(maps.ex), origin='lower', extent=maps.extent) shows the field as\n"
                        "the preview does. (The .npy exports and decompose keep the files' [i, j]: an export\n"
                        "is maps.ex.T.) x_mm, y_mm and inside place the points. A component the mode does not\n"
                        "have is None.")
      .def_property_readonly(
          "ex", [](const FieldMaps& f) { return f.Array(Component::EX); }, "EX, complex64 (N, N) [j, i], V/mm.")
      .def_property_readonly(
          "ey", [](const FieldMaps& f) { return f.Array(Component::EY); }, "EY, complex64 (N, N) [j, i], V/mm.")
      .def_property_readonly(
          "ez", [](const FieldMaps& f) { return f.Array(Component::EZ); },
          "EZ, complex64 (N, N) [j, i], V/mm; TM modes only, None for TE.")
      .def_property_readonly(
          "hx", [](const FieldMaps& f) { return f.Array(Component::HX); }, "HX, complex64 (N, N) [j, i], A/mm.")
      .def_property_readonly(
          "hy", [](const FieldMaps& f) { return f.Array(Component::HY); }, "HY, complex64 (N, N) [j, i], A/mm.")
      .def_property_readonly(
          "hz", [](const FieldMaps& f) { return f.Array(Component::HZ); },
          "HZ, complex64 (N, N) [j, i], A/mm; TE modes only, None for TM.")
      .def("__getitem__", &FieldMaps::Item, py::arg("code"),
           "The component of this code ('EX' ... 'HZ'); KeyError for one the run does not have.")
      .def_property_readonly("components", &FieldMaps::Components,
                             "The codes of the run's five components in the order it wrote them.")
      .def_property_readonly("size", &FieldMaps::Size, "N, the side of the grid.")
      .def_property_readonly("x_mm", &FieldMaps::XMm, "x of each column i in mm from the guide's axis, shape (N,).")
      .def_property_readonly("y_mm", &FieldMaps::YMm, "y of each row j in mm from the guide's axis, shape (N,).")
      .def_property_readonly("inside", &FieldMaps::Inside,
                             "bool (N, N) [j, i]: the points inside the guide's wall, where the maps are not zero.")
      .def_property_readonly("extent", &FieldMaps::Extent,
                             "(x0, x1, y0, y1) in mm, the outer edges of the pixels: imshow's extent.")
      .def_property_readonly(
          "m", [](const FieldMaps& f) { return f.Request().m; }, "The azimuthal mode number m.")
      .def_property_readonly(
          "n", [](const FieldMaps& f) { return f.Request().n; }, "The radial mode number n.")
      .def_property_readonly(
          "diameter_mm", [](const FieldMaps& f) { return f.Request().diameterMm; }, "The guide's diameter D in mm.")
      .def_property_readonly(
          "frequency_ghz", [](const FieldMaps& f) { return f.Request().frequencyGHz; }, "The frequency in GHz.")
      .def_property_readonly(
          "radius", [](const FieldMaps& f) { return f.Request().radius; }, "The guide's radius R in grid cells.")
      .def_property_readonly(
          "cx", [](const FieldMaps& f) { return f.Request().centerX; }, "The axis' column in grid cells.")
      .def_property_readonly(
          "cy", [](const FieldMaps& f) { return f.Request().centerY; }, "The axis' row in grid cells.")
      .def_property_readonly(
          "phase_deg", [](const FieldMaps& f) { return f.Request().phaseDeg; }, "The phase lag asked for, degrees.")
      .def_property_readonly(
          "distance_mm", [](const FieldMaps& f) { return f.Request().distanceMm; }, "The distance asked for, mm.")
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
           "The files are written from the values these maps hold, without computing them again; for\n"
           "a rotating mode they are the single variant's, as the tool's --rotating leaves them.\n"
           "Raises ValueError when folder is not a folder or the calculation fails.")
      .def("export", &FieldMaps::Export, py::arg("folder"), py::arg("formats") = "vtk,npy",
           "export(folder, formats='vtk,npy') -> list[pathlib.Path]\n\n"
           "Writes these maps' exports into folder as 'tavora-calc calc --export' does, published\n"
           "together under the run's lock, and returns them: ote11.vti (EX ... HZ as Re/Im arrays, the\n"
           "vectors E and H at the run's phase, the units and the run's inputs), ote11.ex.npy ... ([i, j],\n"
           "the transpose of the maps' arrays) and ote11.json (what the .npy files hold: dtype, shape,\n"
           "axes, units, grid, inputs); ote11.co.* for a rotating mode. E in V/mm, H in A/mm r.m.s. for\n"
           "1 W. 'vtkz' writes ote11.zlib.vti (the .vti zlib-compressed as VTK compresses it), 'h5'\n"
           "ote11.h5 (HDF5 in SI units: V/m, A/m, metres; /Mesh, /FieldData/FD/f0_real, f0_imag and\n"
           "ex.r, ex.i ...), e.g. formats='vtk,npy,h5'.\n"
           "Raises ValueError for an unknown format or a file that cannot be written.")
      .def("__repr__", &FieldMaps::Repr);
  // The class object is fetched back from the module to add one more method to it; a second
  // py::class_ for the same type would be refused as already registered. reinterpret_borrow does
  // no check, so the name must be the one registered above.
  py::reinterpret_borrow<py::class_<FieldMaps>>(module.attr("FieldMaps"))
      .def(
          "field_at",
          [](const FieldMaps& f, const py::object& x, const py::object& y, bool asFiles) {
            // field_at gets the record of the maps, so for a rotating mode it starts from the
            // combined record and not from the one write() uses.
            return FieldAt(f.Record(), x, y, asFiles);
          },
          py::arg("x_mm"), py::arg("y_mm"), py::kw_only(), py::arg("as_files") = false, kFieldAtDoc);

  // Only pol, m and n may be given by position; the lengths and cell counts must be named, so that
  // two numbers cannot change places unnoticed. The defaults of phase_deg and distance_mm are
  // Python ints and go through NumberOf like a caller's own. threads is unsigned, so a negative
  // count is a TypeError before anything runs.
  module.def("field_maps", &ComputeFieldMaps, py::arg("pol"), py::arg("m"), py::arg("n"), py::kw_only(),
             py::arg("diameter_mm"), py::arg("frequency_ghz"), py::arg("grid"), py::arg("radius"), py::arg("cx"),
             py::arg("cy"), py::arg("phase_deg") = 0, py::arg("distance_mm") = 0, py::arg("eigen") = py::none(),
             py::arg("threads") = 0u, py::arg("rotating") = py::none(),
             "field_maps(pol, m, n, *, diameter_mm, frequency_ghz, grid, radius, cx, cy, phase_deg=0,\n"
             "           distance_mm=0, eigen=None, threads=0, rotating=None) -> FieldMaps\n\n"
             "rotating='co' or 'counter' (m >= 1) gives the rotating mode (O +- jX)/sqrt2 of pol's family\n"
             "instead, from both angular variants, as 'tavora-calc calc --rotating' exports it.\n\n"
             "Computes one mode in memory, exactly as the window's Calculation does from boxes holding\n"
             "these values (a str must read as a number as a whole, blanks at its ends allowed). diameter_mm in mm,\n"
             "frequency_ghz in GHz, phase_deg in degrees, distance_mm in mm; grid is N for an N x N grid;\n"
             "radius, cx and cy are in grid cells. threads=0 takes as many as the grid keeps busy, up to every core; "
             "the GIL is released.\n\n"
             "pol: the angular variant and the family. OTE: HZ goes with cos(m phi); XTE: with sin(m phi);\n"
             "OTM: EZ goes with sin(m phi); XTM: with cos(m phi). For m = 0 the sin variants are zero\n"
             "everywhere and refused: TE0n is OTE, TM0n is XTM.\n\n"
             "The eigenvalue u is looked up: the built-in table (zeros below 50), else the wide table of\n"
             "zeros below 100. eigen is for a mode beyond both; for a tabulated mode an eigen other than\n"
             "the table's value is refused (the calculation would take the table's value for the fields\n"
             "while its wavelengths took the typed one).\n"
             "Raises ValueError with tavora-calc's message when the window would refuse the run.");

  // fields stays a plain object because it may be either of two kinds, which Decompose tells
  // apart. The None defaults arrive as empty optionals, so a cell_mm, cx or cy left out can be
  // told from one given as 0. Numbers are typed here, unlike in field_maps(), so a text such as
  // '20' is a TypeError.
  module.def("decompose", &Decompose, py::arg("fields"), py::kw_only(), py::arg("diameter_mm"),
             py::arg("frequency_ghz"), py::arg("cell_mm") = py::none(), py::arg("cx") = py::none(),
             py::arg("cy") = py::none(), py::arg("max_modes") = 0u, py::arg("threads") = 0u,
             "decompose(fields, *, diameter_mm, frequency_ghz, cell_mm=None, cx=None, cy=None, max_modes=0,\n"
             "          threads=0) -> dict\n\n"
             "The mode content of a transverse field, as 'tavora-calc decompose' computes it: fields is a\n"
             "FieldMaps (its cell and axis are used) or a pair (ex, ey) of complex (N, N) arrays laid out\n"
             "as the maps are, [j, i] (an exported .npy is the transpose: pass np.load(...).T), with cell_mm\n"
             "and the axis cx, cy in grid cells. Projects onto the unit-power modes that propagate at\n"
             "frequency_ghz (GHz) in a guide of diameter_mm (mm), the max_modes of lowest cutoff (0: all).\n"
             "Returns {'modes': [{'family', 'm', 'n', 'polarization', 'amplitude' (sqrt W), 'power_w',\n"
             "'fraction'} by falling power], 'total_power_w', 'residual_power_w', 'residual_fraction',\n"
             "'outside_fraction'}: a residual above 0.01 says the field is not what the arguments say\n"
             "(see 'tavora-calc decompose --help' for the likely causes).");

  BindParameterRuns(module);
}
