// The Python module's mode table: modes(), the built-in and the wide table of eigenvalues,
// and with a guide the mode chart with each mode's wavelengths and losses, as 'tavora-calc
// modes' lists them, as one numpy record array: a column per field (rows["cutoff_ghz"],
// a filter rows[rows.propagates]) and rows whose fields read as attributes (row.m, row.u).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "modemath/eigenvalue.h"
#include "modemath/modechart.h"
#include "modemath/widetable.h"

namespace py = pybind11;

namespace tavora::python {
namespace {

// One row of the mode table, or of the mode chart of a guide.
struct ModeRecord {
  std::string family;
  int m = 0;
  int n = 0;
  // The fields down to builtIn are filled with or without a guide. The later ones keep their
  // defaults when there is none, and RecordArray then leaves their columns out.
  double u = 0;
  bool builtIn = true;
  double cutoffMm = 0, cutoffGhz = 0, causticMm = 0;
  // Empty where the mode has no such value; OrNan turns that into NaN when the column is written.
  std::optional<double> guideMm, lossDbPerM, brillouinDeg;
  bool propagates = false;
  std::string degenerate;
};

// The polarization code that field_maps takes for a mode of the family at any m: the
// variant that m = 0 has (TE0n is OTE, TM0n is XTM); the other variant is XTE or OTM.
const char* PolarizationOf(const std::string& family) { return family == "TE" ? "OTE" : "XTM"; }

// A float column cannot hold None. NaN also compares false, so a filter such as rows.guide_mm > 5
// drops these modes without a special case.
double OrNan(const std::optional<double>& v) { return v ? *v : std::numeric_limits<double>::quiet_NaN(); }

// The rows as a numpy.recarray. A field of the former Mode rows that took a new name keeps
// the old one as its title, so that row.guide_mm and row.attenuation_db_m still read.
py::object RecordArray(const std::vector<ModeRecord>& rows, bool guide) {
  py::module_ numpy = py::module_::import("numpy");
  // The two lists grow in step: entry k of dtype describes array k of columns, and fromarrays
  // pairs them by position. Columns should therefore be added through the column helper alone.
  py::list columns, dtype;
  // name is a py::object because numpy takes either a plain string or a (title, name) tuple for a
  // field.
  const auto column = [&](py::object name, const char* type, py::list values) {
    dtype.append(py::make_tuple(name, type));
    // The explicit type matters for an empty table: numpy would otherwise make an empty list a
    // float column, even for family or propagates.
    columns.append(numpy.attr("array")(values, py::arg("dtype") = type));
  };
  // Reads one field from every row, in row order, so all columns come out with equal length and
  // index k means the same mode in each. fromarrays needs equal lengths.
  const auto of = [&](auto get) {
    py::list values;
    for (const ModeRecord& r : rows) values.append(get(r));
    return values;
  };
  // U2 is a fixed width of two characters, and numpy cuts longer text without an error. The widths
  // here and below have to grow if the names they hold ever do.
  column(py::str("family"), "U2", of([](const ModeRecord& r) { return r.family; }));
  column(py::str("polarization"), "U3", of([](const ModeRecord& r) { return std::string(PolarizationOf(r.family)); }));
  column(py::str("m"), "i4", of([](const ModeRecord& r) { return r.m; }));
  column(py::str("n"), "i4", of([](const ModeRecord& r) { return r.n; }));
  column(py::str("u"), "f8", of([](const ModeRecord& r) { return r.u; }));
  column(py::str("builtin"), "?", of([](const ModeRecord& r) { return r.builtIn; }));
  // Without a guide the array ends after the six columns above. The others are missing rather than
  // zero, so reading rows.cutoff_ghz then fails instead of giving a false number.
  if (guide) {
    column(py::str("cutoff_mm"), "f8", of([](const ModeRecord& r) { return r.cutoffMm; }));
    column(py::str("cutoff_ghz"), "f8", of([](const ModeRecord& r) { return r.cutoffGhz; }));
    // The tuple order is title first, then name: guide_wavelength_mm is what dtype.names lists,
    // and guide_mm is the extra key. Exchanging them would bring the old name back as the official
    // one.
    column(py::make_tuple("guide_mm", "guide_wavelength_mm"), "f8",
           of([](const ModeRecord& r) { return OrNan(r.guideMm); }));
    column(py::str("propagates"), "?", of([](const ModeRecord& r) { return r.propagates; }));
    column(py::make_tuple("attenuation_db_m", "loss_db_per_m"), "f8",
           of([](const ModeRecord& r) { return OrNan(r.lossDbPerM); }));
    column(py::str("caustic_mm"), "f8", of([](const ModeRecord& r) { return r.causticMm; }));
    column(py::str("brillouin_deg"), "f8", of([](const ModeRecord& r) { return OrNan(r.brillouinDeg); }));
    column(py::str("degenerate"), "U8", of([](const ModeRecord& r) { return r.degenerate; }));
  }
  return numpy.attr("rec").attr("fromarrays")(columns, py::arg("dtype") = numpy.attr("dtype")(dtype));
}

// Handles two cases: without a guide it lists the eigenvalue rows directly, with one it takes rows
// from ModeChart. Both end in RecordArray. Arguments are checked before any row is built.
py::object Modes(std::optional<double> diameterMm, std::optional<double> frequencyGhz, bool propagating, bool all,
                 std::optional<double> conductivity, const std::string& sort) {
  // Checked first, so an unknown value is named whether or not a guide is given, and the later
  // tests can take anything but 'cutoff' to be 'table'.
  if (sort != "table" && sort != "cutoff") throw py::value_error("sort takes 'table' or 'cutoff', not '" + sort + "'");
  // True when exactly one of the two is given. With a diameter alone, the message names
  // frequency_ghz, the one that is missing.
  if (diameterMm.has_value() != frequencyGhz.has_value()) {
    throw py::value_error(std::string(diameterMm ? "frequency_ghz" : "diameter_mm") +
                          " is missing: diameter_mm and frequency_ghz go together, give both or neither");
  }
  // Testing the diameter is enough: the check above has made sure that the frequency is absent
  // too. Options that need a guide are refused here rather than ignored.
  if (!diameterMm) {
    if (propagating) throw py::value_error("propagating needs diameter_mm and frequency_ghz");
    if (conductivity) throw py::value_error("conductivity needs diameter_mm and frequency_ghz");
    if (sort != "table") throw py::value_error("sort='cutoff' needs diameter_mm and frequency_ghz");
    std::vector<ModeRecord> rows;
    // The order of this list sets the row order: all TE rows come before the first TM row.
    for (const ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
      for (const EigenRow& row : all ? WideEigenRows(family) : EigenRows(family)) {
        ModeRecord r;
        r.family = ModeFamilyName(family);
        r.m = row.m;
        r.n = row.n;
        r.u = row.u;
        // Without all, the rows come from the built-in table itself, so the flag is true and the
        // lookup is skipped. InBuiltInTable is asked just for rows of the wide table.
        r.builtIn = !all || InBuiltInTable(family, row.m, row.n);
        rows.push_back(std::move(r));
      }
    }
    return RecordArray(rows, false);
  }
  // Both optionals are known to be set here, so they can be dereferenced. The negated comparison
  // refuses NaN as well as zero and negatives; isfinite adds infinity, which would pass the first
  // test.
  if (!(*diameterMm > 0.0) || !std::isfinite(*diameterMm)) throw py::value_error("diameter_mm must be above 0");
  if (!(*frequencyGhz > 0.0) || !std::isfinite(*frequencyGhz)) throw py::value_error("frequency_ghz must be above 0");
  ModeChartOptions options;
  options.table = all ? ModeChartTable::Wide : ModeChartTable::BuiltIn;
  // When no conductivity is given, the default held by ModeChartOptions stays in force; no copy of
  // its value is kept here.
  if (conductivity) {
    if (!(*conductivity > 0.0) || !std::isfinite(*conductivity)) throw py::value_error("conductivity must be above 0");
    options.conductivitySPerM = *conductivity;
  }
  const ModeChartOrder order = sort == "cutoff" ? ModeChartOrder::FallingCutoff : ModeChartOrder::Table;
  std::vector<ModeRecord> rows;
  // Selection and order are left to ModeChart, which gets propagating and order. The loop keeps
  // its sequence and may run zero times, which gives an array without rows but with all its
  // columns.
  for (const ModeChartEntry& e : ModeChart(*diameterMm, *frequencyGhz, propagating, order, options)) {
    ModeRecord r;
    r.family = ModeFamilyName(e.family);
    r.m = e.row.m;
    r.n = e.row.n;
    r.u = e.row.u;
    r.builtIn = e.builtIn;
    r.cutoffMm = e.cutoffMm;
    r.cutoffGhz = e.cutoffGhz;
    // Optional values are passed on as they are, here and for the loss and the Brillouin angle, so
    // an absent one is not mistaken for 0.
    r.guideMm = e.guideMm;
    r.propagates = e.propagates;
    r.lossDbPerM = e.attenuationDbPerM;
    r.causticMm = e.causticMm;
    r.brillouinDeg = e.brillouinDeg;
    r.degenerate = e.degenerate;
    rows.push_back(std::move(r));
  }
  return RecordArray(rows, true);
}

}  // namespace

void BindModes(py::module_& module) {
  // The first three arguments may be given by position, as in modes(30, 140, True); those after
  // kw_only() need their names. None as a default reaches Modes as an empty optional, which is how
  // it tells an omitted value from 0.
  module.def("modes", &Modes, py::arg("diameter_mm") = py::none(), py::arg("frequency_ghz") = py::none(),
             py::arg("propagating") = false, py::kw_only(), py::arg("all") = false,
             py::arg("conductivity") = py::none(), py::arg("sort") = "table",
             "modes(diameter_mm=None, frequency_ghz=None, propagating=False, *, all=False, conductivity=None,\n"
             "      sort='table') -> numpy.recarray\n\n"
             "The built-in eigenvalue table (zeros below 50), TE rows then TM rows, as 'tavora-calc modes'\n"
             "lists it; all=True: the wide table of every zero below 100 ('modes --all').\n"
             "A numpy record array, one row per mode: columns by name (rows['u'], rows.cutoff_ghz), a\n"
             "filter as rows[rows.propagates & (rows.m == 0)], a row's fields as attributes (rows[0].m).\n"
             "Its fields:\n"
             "  family         'TE' or 'TM'\n"
             "  polarization   the code field_maps takes for the mode at any m: 'OTE' (TE) or 'XTM' (TM),\n"
             "                 the variant m = 0 has (the other one, XTE or OTM, exists for m >= 1)\n"
             "  m, n           the azimuthal and radial mode numbers\n"
             "  u              the eigenvalue: the n-th zero of J'_m (TE) or J_m (TM)\n"
             "  builtin        whether the built-in table (zeros below 50) holds the mode\n"
             "With diameter_mm (mm) and frequency_ghz (GHz), the mode chart of that guide, also:\n"
             "  cutoff_mm            cutoff wavelength pi D / u, mm\n"
             "  cutoff_ghz           cutoff frequency, GHz (299.793 / cutoff_mm)\n"
             "  guide_wavelength_mm  guide wavelength, mm; NaN at or below cutoff (also as guide_mm)\n"
             "  propagates           cutoff >= free-space wavelength: a calculation runs\n"
             "  loss_db_per_m        the wall's conductor loss, dB/m, at conductivity (S/m, default\n"
             "                       annealed copper 5.8e7); NaN below cutoff (also as attenuation_db_m)\n"
             "  caustic_mm           the caustic radius (D / 2) m / u, mm\n"
             "  brillouin_deg        the Brillouin angle asin(lambda / lambda_c), degrees; NaN below cutoff\n"
             "  degenerate           the mode of the other family with the same u ('TM11' beside TE01), or ''\n"
             "propagating=True keeps only the modes that propagate; sort='cutoff' orders them by falling\n"
             "cutoff wavelength ('modes --sort cutoff').\n"
             "Raises ValueError naming the argument at fault: one of diameter_mm and frequency_ghz without\n"
             "the other, a value not above 0, an option that needs the guide without it.");
}

}  // namespace tavora::python
