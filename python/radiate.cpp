// tavora.radiate(): the field radiated from the guide's open end, as 'tavora-calc radiate'
// computes it (radiate/nearfield.h, radiate/farfield.h), with the planes and the pattern
// handed back as numpy arrays instead of files.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "radiate/farfield.h"
#include "radiate/fftplan.h"
#include "radiate/nearfield.h"
#include "radiate/polarplot.h"

namespace py = pybind11;

namespace tavora::python {
namespace {

using radiate::ApertureField;
using radiate::ApertureModel;

// A complex (N, N) array laid out as an image, [j, i], into the grid order i N + j.
std::vector<std::complex<double>> Grid(const py::object& object, const char* name, int& n) {
  // Real input is accepted and gets zero imaginary parts. A failed conversion gives an empty
  // handle, which is why !array is tested before the shape is read.
  const auto array = py::array_t<std::complex<double>, py::array::forcecast>::ensure(object);
  if (!array || array.ndim() != 2 || array.shape(0) != array.shape(1)) {
    throw py::value_error(std::string(name) + " must be a square 2-D array of complex numbers");
  }
  const auto side = static_cast<int>(array.shape(0));
  // n is 0 until the first array sets it. The message compares with ex, so callers have to read ex
  // first, as both branches of Radiate do.
  if (n != 0 && side != n) throw py::value_error(std::string(name) + " differs in shape from ex");
  n = side;
  const auto view = array.unchecked<2>();
  std::vector<std::complex<double>> grid(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  // The array is transposed on the way in: with n = 4, i = 1 and j = 2, array[2, 1] goes to 1 * 4
  // + 2 = 6. i is a py::ssize_t, so the index is not computed in int.
  for (py::ssize_t i = 0; i < n; ++i) {
    for (py::ssize_t j = 0; j < n; ++j) grid[static_cast<std::size_t>(i * n + j)] = view(j, i);
  }
  return grid;
}

// The grid order i M + j back into an image [j, i].
py::array_t<std::complex<double>> Image(const std::vector<std::complex<double>>& values, int m) {
  // Makes a new m x m array owned by Python, so the result does not depend on the C++ grid
  // afterwards. values has to hold at least m * m numbers, as neither side of the copy is
  // bounds-checked.
  py::array_t<std::complex<double>> array({m, m});
  auto out = array.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < m; ++i) {
    for (py::ssize_t j = 0; j < m; ++j) out(j, i) = values[static_cast<std::size_t>(i * m + j)];
  }
  return array;
}

// Gives the position of each sample relative to the axis, where centre is counted in cells. With m
// = 5, centre = 2 and cell = 0.5 the values are -1, -0.5, 0, 0.5, 1.
py::array_t<double> Axis(int m, double centre, double cell) {
  py::array_t<double> axis(m);
  auto out = axis.mutable_unchecked<1>();
  for (py::ssize_t k = 0; k < m; ++k) out(k) = (static_cast<double>(k) - centre) * cell;
  return axis;
}

// pybind11 turns bad_alloc into MemoryError and value_error into ValueError. A memory failure
// therefore loses its message, but callers can tell it apart from bad input.
[[noreturn]] void Raise(const Failure& f) {
  if (f.kind == FailureKind::Memory) throw std::bad_alloc();
  throw py::value_error(f.message);
}

// Reads the fields into one ApertureField, checks it once, then uses it unchanged for each
// requested plane and for the far field. A failure at any stage raises, so planes already computed
// are not returned.
py::dict Radiate(const py::object& fields, double frequencyGhz, std::optional<double> cellMm, std::optional<double> cx,
                 std::optional<double> cy, const std::string& modelCode, const std::vector<double>& zMm, bool farField,
                 int padding, double thetaMaxDeg, double thetaStepDeg, double phiStepDeg,
                 const std::vector<double>& phisDeg, unsigned threads, const std::string& bandLimit) {
  // Checked up front, because the choice made for each plane below treats anything other than 'on'
  // and 'off' as 'auto'.
  if (bandLimit != "auto" && bandLimit != "on" && bandLimit != "off") {
    throw py::value_error("band_limit is 'auto', 'on' or 'off', not '" + bandLimit + "'");
  }
  const std::optional<ApertureModel> model = radiate::ApertureModelFromCode(modelCode);
  if (!model) throw py::value_error("model is 'flanged' or 'huygens', not '" + modelCode + "'");
  ApertureField field;
  field.frequencyGhz = frequencyGhz;
  const bool huygens = *model == ApertureModel::Huygens;
  // FieldMaps is recognised by two of its attributes, not by its type. A tuple or list of arrays
  // has neither and takes the other branch.
  if (py::hasattr(fields, "cell_mm") && py::hasattr(fields, "x_mm")) {
    // A FieldMaps: its cell and axis, its E and H.
    field.ex = Grid(fields.attr("ex"), "ex", field.n);
    field.ey = Grid(fields.attr("ey"), "ey", field.n);
    // H is read just for the model that uses it, so a flanged run spends no time or memory on hx
    // and hy.
    if (huygens) {
      field.hx = Grid(fields.attr("hx"), "hx", field.n);
      field.hy = Grid(fields.attr("hy"), "hy", field.n);
    }
    // An explicit cell_mm wins over that of the maps. The attribute is still read and converted,
    // since the argument of value_or is evaluated in either case.
    field.cellMm = cellMm.value_or(fields.attr("cell_mm").cast<double>());
    const auto x = fields.attr("x_mm").cast<py::array_t<double>>().unchecked<1>();
    const auto y = fields.attr("y_mm").cast<py::array_t<double>>().unchecked<1>();
    // Inverts the formula of Axis: the first sample lies at -centre * cell, so -12.5 mm with a
    // 0.25 mm cell gives centre 50. It needs field.cellMm, which has to be set before.
    field.centerX = cx.value_or(-x(0) / field.cellMm);
    field.centerY = cy.value_or(-y(0) / field.cellMm);
  } else {
    // The sequence test comes first, as len() of anything else would raise its own TypeError.
    // Three arrays are refused: H is given with both components or not at all.
    if (!py::isinstance<py::sequence>(fields) || (py::len(fields) != 2 && py::len(fields) != 4)) {
      throw py::value_error("fields must be FieldMaps, a pair (ex, ey) or four arrays (ex, ey, hx, hy)");
    }
    // Bare arrays carry no geometry, so nothing can stand in for these three values.
    if (!cellMm || !cx || !cy) throw py::value_error("arrays need cell_mm, cx and cy");
    const py::sequence s = py::reinterpret_borrow<py::sequence>(fields);
    field.ex = Grid(s[0], "ex", field.n);
    field.ey = Grid(s[1], "ey", field.n);
    // A pair together with 'huygens' is not refused here; it goes on to CheckAperture, which is
    // given the model as well as the field.
    if (py::len(fields) == 4) {
      field.hx = Grid(s[2], "hx", field.n);
      field.hy = Grid(s[3], "hy", field.n);
    }
    field.cellMm = *cellMm;
    field.centerX = *cx;
    field.centerY = *cy;
  }
  // Runs after both branches, so maps and bare arrays pass the same check before any transform
  // starts.
  if (const std::optional<Failure> f = radiate::CheckAperture(field, *model)) Raise(*f);
  if (zMm.empty() && !farField) throw py::value_error("give z_mm, far_field=True or both");

  py::dict result;
  result["model"] = std::string(radiate::ApertureModelName(*model));
  py::list planes;
  // Each plane is computed from the aperture itself and not from the plane before it. The
  // distances may therefore come in any order, and a repeated one is simply computed again.
  for (const double z : zMm) {
    radiate::PlaneRequest request;
    request.zMm = z;
    request.padding = padding;
    request.threads = threads;
    request.bandLimit = bandLimit == "on"    ? radiate::BandLimit::On
                        : bandLimit == "off" ? radiate::BandLimit::Off
                                             : radiate::BandLimit::Default;
    // Declared outside the inner block so that it outlives the GIL release. p below refers into
    // it, and Image copies the data out before the iteration ends.
    std::variant<radiate::FieldPlane, Failure> outcome;
    {
      // The GIL is released for the transform alone; it has to be held again for the dict and the
      // arrays that follow.
      py::gil_scoped_release released;
      outcome = radiate::PropagateToPlane(field, *model, request);
    }
    if (const Failure* f = std::get_if<Failure>(&outcome)) Raise(*f);
    const radiate::FieldPlane& p = std::get<radiate::FieldPlane>(outcome);
    py::dict d;
    d["z_mm"] = p.zMm;
    // The side is p.m, that of the window used, which can be larger than the input's field.n.
    // Using field.n here would misread the grid.
    d["ex"] = Image(p.ex, p.m);
    d["ey"] = Image(p.ey, p.m);
    d["ez"] = Image(p.ez, p.m);
    d["x_mm"] = Axis(p.m, p.centerX, p.cellMm);
    d["y_mm"] = Axis(p.m, p.centerY, p.cellMm);
    // Reports the side actually used, so a caller who left padding at 0 learns what was chosen.
    d["padding"] = p.m;
    d["peak_v_per_mm"] = p.peak;
    d["edge_level"] = p.edgeLevel;
    d["power_w"] = p.propagatingPowerW;
    d["dropped_power_fraction"] = p.droppedPowerFraction;
    d["band_limited"] = p.bandLimited;
    planes.append(d);
  }
  result["planes"] = planes;
  if (farField) {
    radiate::FarFieldRequest request;
    request.thetaMaxDeg = thetaMaxDeg;
    request.thetaStepDeg = thetaStepDeg;
    request.phiStepDeg = phiStepDeg;
    request.phisDeg = phisDeg;
    request.threads = threads;
    std::variant<radiate::FarFieldPattern, Failure> outcome;
    {
      py::gil_scoped_release released;
      outcome = radiate::ComputeFarField(field, *model, request);
    }
    if (const Failure* f = std::get_if<Failure>(&outcome)) Raise(*f);
    const radiate::FarFieldPattern& p = std::get<radiate::FarFieldPattern>(outcome);
    const py::ssize_t nt = p.thetaCount, np = p.phiCount;
    // The two-dimensional arrays have one row per phi cut and one column per theta. Their memory
    // starts uninitialised and is filled by the loop below.
    py::array_t<double> theta(nt), phi(np), dbi({np, nt});
    py::array_t<std::complex<double>> eTheta({np, nt}), ePhi({np, nt});
    auto t = theta.mutable_unchecked<1>();
    auto f = phi.mutable_unchecked<1>();
    auto et = eTheta.mutable_unchecked<2>();
    auto ep = ePhi.mutable_unchecked<2>();
    auto db = dbi.mutable_unchecked<2>();
    // Points are stored cut by cut, theta running fastest: with nt = 181, cut 2 and theta index 10
    // lie at 2 * 181 + 10 = 372. Each angle is written repeatedly, which is harmless as long as
    // all cuts share the same theta values.
    for (py::ssize_t a = 0; a < np; ++a) {
      for (py::ssize_t b = 0; b < nt; ++b) {
        const radiate::FarFieldPoint& q = p.points[static_cast<std::size_t>(a * nt + b)];
        t(b) = q.thetaDeg;
        f(a) = q.phiDeg;
        et(a, b) = q.eTheta;
        ep(a, b) = q.ePhi;
        // The pattern holds directivity as a plain ratio; it is converted on the way out, like the
        // peak value below.
        db(a, b) = radiate::DecibelsOf(q.directivity);
      }
    }
    py::dict d;
    d["theta_deg"] = theta;
    d["phi_deg"] = phi;
    d["e_theta_v"] = eTheta;
    d["e_phi_v"] = ePhi;
    d["directivity_dbi"] = dbi;
    d["radiated_power_w"] = p.radiatedPowerW;
    d["peak_directivity_dbi"] = radiate::DecibelsOf(p.peakDirectivity);
    d["peak_theta_deg"] = p.peakThetaDeg;
    d["peak_phi_deg"] = p.peakPhiDeg;
    // Drawn from the pattern already computed, so the plot and the arrays describe the same
    // result.
    d["polar_svg"] = radiate::PolarPlotSvg(p);
    result["far_field"] = d;
  }
  return result;
}

}  // namespace

void BindRadiate(py::module_& module) {
  // Everything after fields has to be named, and frequency_ghz has no default, so leaving it out
  // raises a TypeError. The list defaults are converted into a new vector on each call, so calls
  // do not share them. A default changed here has to be changed in the docstring too, where it is
  // written out again.
  module.def(
      "radiate", &Radiate, py::arg("fields"), py::kw_only(), py::arg("frequency_ghz"), py::arg("cell_mm") = py::none(),
      py::arg("cx") = py::none(), py::arg("cy") = py::none(), py::arg("model") = "flanged",
      py::arg("z_mm") = std::vector<double>(), py::arg("far_field") = false, py::arg("padding") = 0,
      py::arg("theta_max_deg") = 90.0, py::arg("theta_step_deg") = 0.5, py::arg("phi_step_deg") = 5.0,
      py::arg("phi_deg") = std::vector<double>(), py::arg("threads") = 0u, py::arg("band_limit") = "auto",
      "radiate(fields, *, frequency_ghz, cell_mm=None, cx=None, cy=None, model='flanged', z_mm=[],\n"
      "        far_field=False, padding=0, theta_max_deg=90, theta_step_deg=0.5, phi_step_deg=5,\n"
      "        phi_deg=[], threads=0, band_limit='auto') -> dict\n\n"
      "The field radiated from the guide's open end, as 'tavora-calc radiate' computes it. fields is a\n"
      "FieldMaps (its cell, axis, E and H are used) or arrays (ex, ey) or (ex, ey, hx, hy), complex (N, N)\n"
      "laid out as the maps are, [j, i], with cell_mm and the axis cx, cy in grid cells. model:\n"
      "'flanged' (tangential E in an infinite conducting plane, image theory; the flange's edge\n"
      "diffraction is not modelled) or 'huygens' (an unflanged guide approximated by the equivalent\n"
      "currents of E and H; needs H). Returns {'model': its name, 'planes': [one dict per z in z_mm\n"
      "(mm from the open end): 'z_mm', 'ex', 'ey', 'ez' (V/mm r.m.s., [j, i] on the padded window),\n"
      "'x_mm', 'y_mm' (the window's axes from the guide's axis), 'padding' (the window's side M),\n"
      "'edge_level' (the field at the window's edge over its peak: what wraps around; the padding is\n"
      "chosen to keep it below 1e-4 where a window of up to 4 N can), 'peak_v_per_mm', 'power_w' (the\n"
      "propagating power the plane carries), 'dropped_power_fraction' (the share of the aperture's\n"
      "propagating power the band limit dropped), 'band_limited'], and with far_field=True 'far_field': {'theta_deg',\n"
      "'phi_deg', 'e_theta_v', 'e_phi_v' (r E in V r.m.s., shape (phi, theta)), 'directivity_dbi',\n"
      "'radiated_power_w', 'peak_directivity_dbi', 'peak_theta_deg', 'peak_phi_deg', 'polar_svg' (the\n"
      "directivity of up to four cuts as a polar plot, SVG text)}}. The transforms give the same bits\n"
      "on every run and for any threads; threads=0 uses every core. band_limit: 'auto' (on when the padding is chosen, "
      "padding=0; off for a padding\n"
      "given), 'on' or 'off': the band-limited angular spectrum drops, with a smooth roll-off, the waves\n"
      "that would leave the window within z (and come back in from the other side) and the barely\n"
      "evanescent ones beyond them, so that what wraps around falls from up to a tenth of the peak\n"
      "to about 1e-3; 'off' keeps every wave (the periodic window, A -> B -> C = A -> C exactly).\n"
      "The GIL is released while it computes. Raises ValueError for bad input, MemoryError\n"
      "when the padded grid does not fit.");
}

}  // namespace tavora::python
