// The Python module's mode table: modes() and its Mode rows, the built-in and the wide table
// of eigenvalues, and with a guide the mode chart with each mode's wavelengths and losses, as
// 'tavora-calc modes' lists them.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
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
  double u = 0;
  std::optional<double> cutoffMm, guideMm, cutoffGhz;
  std::optional<bool> propagates;
  std::string degenerate;
  bool builtIn = true;
  std::optional<double> attenuationDbPerM, causticMm, brillouinDeg;
};

std::vector<ModeRecord> Modes(std::optional<double> diameterMm, std::optional<double> frequencyGhz, bool propagating,
                              bool all, std::optional<double> conductivity) {
  if (diameterMm.has_value() != frequencyGhz.has_value()) {
    throw py::value_error("diameter_mm and frequency_ghz go together: give both or neither");
  }
  if (!diameterMm) {
    if (propagating) throw py::value_error("propagating needs diameter_mm and frequency_ghz");
    if (conductivity) throw py::value_error("conductivity needs diameter_mm and frequency_ghz");
    std::vector<ModeRecord> rows;
    for (const ModeFamily family : {ModeFamily::TE, ModeFamily::TM}) {
      for (const EigenRow& row : all ? WideEigenRows(family) : EigenRows(family)) {
        ModeRecord r{ModeFamilyName(family), row.m, row.n, row.u, {}, {}, {}, {}, {}, true, {}, {}, {}};
        r.builtIn = !all || InBuiltInTable(family, row.m, row.n);
        rows.push_back(std::move(r));
      }
    }
    return rows;
  }
  if (!(*diameterMm > 0.0)) throw py::value_error("diameter_mm must be above 0");
  if (!(*frequencyGhz > 0.0)) throw py::value_error("frequency_ghz must be above 0");
  ModeChartOptions options;
  options.table = all ? ModeChartTable::Wide : ModeChartTable::BuiltIn;
  if (conductivity) {
    if (!(*conductivity > 0.0) || !std::isfinite(*conductivity)) throw py::value_error("conductivity must be above 0");
    options.conductivitySPerM = *conductivity;
  }
  std::vector<ModeRecord> rows;
  for (const ModeChartEntry& e : ModeChart(*diameterMm, *frequencyGhz, propagating, ModeChartOrder::Table, options)) {
    rows.push_back({ModeFamilyName(e.family), e.row.m, e.row.n, e.row.u, e.cutoffMm, e.guideMm, e.cutoffGhz,
                    e.propagates, e.degenerate, e.builtIn, e.attenuationDbPerM, e.causticMm, e.brillouinDeg});
  }
  return rows;
}

}  // namespace

void BindModes(py::module_& module) {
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
      .def_readonly("builtin", &ModeRecord::builtIn, "Whether the built-in table (zeros below 50) holds the mode.")
      .def_readonly("attenuation_db_m", &ModeRecord::attenuationDbPerM,
                    "The wall's conductor loss in dB/m at the conductivity (default annealed copper,\n"
                    "5.8e7 S/m); None below cutoff and without a guide.")
      .def_readonly("caustic_mm", &ModeRecord::causticMm, "The caustic radius a m / u in mm; None without a guide.")
      .def_readonly("brillouin_deg", &ModeRecord::brillouinDeg,
                    "The Brillouin angle asin(lambda / lambda_c) in degrees; None below cutoff and without a guide.")
      .def_readonly("degenerate", &ModeRecord::degenerate,
                    "The mode of the other family with the same eigenvalue ('TM11' beside TE01), or ''.")
      .def("__repr__", [](const ModeRecord& r) {
        return "<tavora.Mode " + r.family + std::to_string(r.m) + "," + std::to_string(r.n) +
               " u=" + py::repr(py::float_(r.u)).cast<std::string>() + ">";
      });

  module.def("modes", &Modes, py::arg("diameter_mm") = py::none(), py::arg("frequency_ghz") = py::none(),
             py::arg("propagating") = false, py::kw_only(), py::arg("all") = false,
             py::arg("conductivity") = py::none(),
             "modes(diameter_mm=None, frequency_ghz=None, propagating=False, *, all=False, conductivity=None)\n"
             "    -> list[Mode]\n\n"
             "The built-in eigenvalue table (zeros below 50), TE rows then TM rows, as 'tavora-calc modes'\n"
             "lists it; all=True: the wide table of every zero below 100 ('modes --all'). With diameter_mm\n"
             "(mm) and frequency_ghz (GHz) each mode also gets its cutoff and guide wavelengths (mm),\n"
             "cutoff frequency (GHz), whether it propagates, its wall loss in dB/m at conductivity (S/m,\n"
             "default annealed copper), its caustic radius (mm) and Brillouin angle (degrees);\n"
             "propagating=True keeps only the modes that do.\n"
             "Raises ValueError for one of the two without the other, or a value not above 0.");
}

}  // namespace tavora::python
