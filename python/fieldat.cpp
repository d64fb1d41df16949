// FieldMaps.field_at: the five components of a run's mode at any points of the guide, from
// the field maps' own point formulas (fieldmap/pointfield.h), for sources of field solvers
// that sample the mode where the grid has no point (a Yee cell's EX at (i + 1/2, j)).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "fieldmap/pointfield.h"
#include "fieldrecord/fieldrecord.h"
#include "fieldrecord/rotating.h"

namespace py = pybind11;

namespace tavora::python {
namespace {

// A rotating record's inputs are its picked variant's, with the File Name text that names
// its rotation ("ote11.pfc" -> "ote11.co.pfc", RotatingRecord); a standing record's text
// names none.
std::optional<Rotation> RotationOfRecord(const FieldRunRecord& record) {
  const std::string& name = record.inputs.fileNameText;
  for (const Rotation r : {Rotation::Co, Rotation::Counter}) {
    const std::string tail = std::string(".") + RotationName(r) + ".pfc";
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return r;
  }
  return std::nullopt;
}

// The offset from the axis in grid cells of a coordinate in mm. The coordinate of a grid
// line, (k - c) * cell as x_mm and y_mm give it, is taken as that line's own k - c, the
// offset its generator used, so that a grid point is evaluated from exactly its numbers.
double OffsetOf(double mm, double centre, double cell) {
  const double k = std::round(mm / cell + centre);
  if (std::isfinite(k) && (k - centre) * cell == mm) return k - centre;
  return mm / cell;
}

constexpr const char* kCodes[6] = {"ex", "ey", "ez", "hx", "hy", "hz"};

template <class T>
py::dict Evaluate(const FieldRunRecord& record, const py::array_t<double>& x, const py::array_t<double>& y,
                  bool asFiles) {
  const FieldRunInputs& in = record.inputs;
  const std::optional<Rotation> rotation = RotationOfRecord(record);
  FieldRunInputs standing = in;
  const std::optional<PointField> picked = PointField::Of(standing);
  std::optional<PointField> other;
  if (rotation) {
    standing.polarization = OtherVariant(in.polarization);
    other = PointField::Of(standing);
  }
  if (!picked || (rotation && !other)) throw py::value_error("the run's inputs give no mode to evaluate");
  const bool pickedIsO = in.polarization[0] == 'O';
  const std::complex<double> jx(0.0, rotation == Rotation::Co ? 1.0 : -1.0);
  const double scale = 1.0 / std::sqrt(2.0);

  std::vector<py::ssize_t> shape(x.shape(), x.shape() + x.ndim());
  std::vector<py::array_t<std::complex<T>>> out;
  std::vector<std::complex<T>*> data;
  for (int c = 0; c < 6; ++c) {
    out.emplace_back(shape);
    data.push_back(out.back().mutable_data());
  }
  // The slot of each of the run's five components among the six.
  int slot[5];
  for (std::size_t g = 0; g < 5; ++g) slot[g] = static_cast<int>(picked->Generators()[g].component);
  const double cell = record.CellMm();
  const double* xs = x.data();
  const double* ys = y.data();
  const auto count = static_cast<std::size_t>(x.size());
  {
    py::gil_scoped_release released;
    for (std::size_t k = 0; k < count; ++k) {
      const double dx = OffsetOf(xs[k], in.centerX, cell), dy = OffsetOf(ys[k], in.centerY, cell);
      std::complex<double> value[5];
      if (asFiles) {
        const auto p = picked->AsFiles(dx, dy);
        if (rotation) {
          // As RotatingRecord combines the two variants' values: in double, then rounded.
          const auto q = other->AsFiles(dx, dy);
          for (std::size_t g = 0; g < 5; ++g) {
            const std::complex<double> o(pickedIsO ? p[g] : q[g]), xv(pickedIsO ? q[g] : p[g]);
            value[g] = std::complex<double>(std::complex<float>((o + jx * xv) * scale));
          }
        } else {
          for (std::size_t g = 0; g < 5; ++g) value[g] = std::complex<double>(p[g]);
        }
      } else {
        const auto p = picked->At(dx, dy);
        if (rotation) {
          const auto q = other->At(dx, dy);
          for (std::size_t g = 0; g < 5; ++g) {
            const std::complex<double>& o = pickedIsO ? p[g] : q[g];
            const std::complex<double>& xv = pickedIsO ? q[g] : p[g];
            value[g] = (o + jx * xv) * scale;
          }
        } else {
          for (std::size_t g = 0; g < 5; ++g) value[g] = p[g];
        }
      }
      for (int c = 0; c < 6; ++c) data[static_cast<std::size_t>(c)][k] = 0;
      for (std::size_t g = 0; g < 5; ++g) data[static_cast<std::size_t>(slot[g])][k] = std::complex<T>(value[g]);
    }
  }
  py::dict result;
  for (std::size_t c = 0; c < 6; ++c) result[kCodes[c]] = out[c];
  return result;
}

// A coordinate argument as a float64 array, or a ValueError that names it.
py::array_t<double> CoordinatesOf(const py::object& value, const char* name) {
  py::object converted;
  try {
    converted = py::module_::import("numpy").attr("asarray")(value, py::arg("dtype") = "float64");
  } catch (const py::error_already_set&) {
    throw py::value_error(std::string(name) + " must be a number or an array of numbers (mm)");
  }
  py::array_t<double> array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(converted);
  if (!array) throw py::value_error(std::string(name) + " must be a number or an array of numbers (mm)");
  const double* v = array.data();
  for (py::ssize_t k = 0; k < array.size(); ++k) {
    if (!std::isfinite(v[k])) throw py::value_error(std::string(name) + " holds a value that is not finite");
  }
  return array;
}

}  // namespace

extern const char* const kFieldAtDoc =
    "field_at(x_mm, y_mm, *, as_files=False) -> dict\n\n"
    "The six components of this run's mode at the points (x_mm, y_mm), in mm from the guide's axis\n"
    "(the frame of x_mm and y_mm): numbers or arrays that broadcast together. Returns {'ex', 'ey',\n"
    "'ez', 'hx', 'hy', 'hz'}, each an array of the broadcast shape, E in V/mm and H in A/mm r.m.s.\n"
    "for 1 W at the run's phase, with the time factor e^{+j omega t}; the component the mode does\n"
    "not have (EZ of TE, HZ of TM) is 0, and every component is 0 outside the wall (r > R, the\n"
    "maps' own test). A rotating mode gives (O +- jX)/sqrt2 as its maps do.\n\n"
    "The values come from the point formulas the maps are made of, not from the maps: where a\n"
    "field solver needs the mode between the grid's points (EX at (i + 1/2, j) of a Yee cell),\n"
    "interpolating the maps would meet their zeros outside the wall.\n"
    "as_files=False (default): complex128, the formula in double: the same terms as the maps'\n"
    "generators, combined without their single-precision roundings. At a grid point it is within\n"
    "1e-6 of the component's largest value of the maps (their float32 roundings and the field\n"
    "files' 7 significant digits).\n"
    "as_files=True: complex64, the generators' single-precision value and the number the field\n"
    "file's text of it reads back as: at a grid point (x_mm[i], y_mm[j]) exactly maps.ex[j, i]\n"
    "... bit for bit. (For m >= 5 the maps take, in the few points next to the axis where the\n"
    "Bessel recurrence gives J_m no value, the value the run carried from a previous point, and\n"
    "field_at takes 0; both are below 1e-9 of the largest value.)\n"
    "Raises ValueError naming x_mm or y_mm for a value that is not a finite number, or for shapes\n"
    "that do not broadcast.";

py::dict FieldAt(const FieldRunRecord& record, const py::object& xMm, const py::object& yMm, bool asFiles) {
  py::array_t<double> x = CoordinatesOf(xMm, "x_mm");
  py::array_t<double> y = CoordinatesOf(yMm, "y_mm");
  py::module_ numpy = py::module_::import("numpy");
  py::tuple both;
  try {
    both = numpy.attr("broadcast_arrays")(x, y);
  } catch (const py::error_already_set&) {
    throw py::value_error("x_mm and y_mm have shapes that do not broadcast together");
  }
  // Copies in C order (ascontiguousarray would make a 0-d array 1-d).
  const auto copy = [&](py::handle a) {
    return py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(
        numpy.attr("array")(a, py::arg("dtype") = "float64", py::arg("order") = "C"));
  };
  x = copy(both[0]);
  y = copy(both[1]);
  return asFiles ? Evaluate<float>(record, x, y, true) : Evaluate<double>(record, x, y, false);
}

}  // namespace tavora::python
