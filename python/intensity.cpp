// The Python module's mode content from intensity images alone: decompose_intensity(), as
// 'tavora-calc decompose --intensity' computes it (modemath/intensitycontent.h).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "modemath/intensitycontent.h"
#include "modemath/intensityimages.h"
#include "modemath/modechart.h"
#include "modemath/modelist.h"
#include "radiate/outsideplanes.h"

namespace py = pybind11;

namespace tavora::python {
namespace {

// A real (N, N) array laid out as the maps are, [j, i], into the grid order i N + j.
std::vector<double> ImageOf(const py::handle& object, const std::string& name, int& n) {
  // ensure() converts other numeric types and nested lists to doubles. On failure it returns an
  // empty handle and clears the Python error, so !array has to be tested before ndim() or shape()
  // is called. No memory order is requested, so sliced or Fortran-ordered arrays pass too and are
  // read through their strides.
  const auto array = py::array_t<double, py::array::forcecast>::ensure(object);
  if (!array || array.ndim() != 2 || array.shape(0) != array.shape(1)) {
    throw py::value_error(name + " must be a square 2-D array of real numbers");
  }
  const auto side = static_cast<int>(array.shape(0));
  // n carries the side from call to call: 0 means that no image has fixed it yet. After a 128 x
  // 128 image, a 64 x 64 one is refused here, before n changes.
  if (n != 0 && side != n) throw py::value_error(name + " differs in shape from the first image");
  n = side;
  const auto view = array.unchecked<2>();
  // The product is formed in size_t because n * n as an int would overflow from n = 46341 on.
  const auto size = static_cast<std::size_t>(n);
  std::vector<double> image(size * size);
  // Transposes while copying: with N = 3, i = 1 and j = 2, array[2, 1] lands at 1 * 3 + 2 = 5. The
  // view does no bounds checks, so the loops rely on the square shape tested above.
  for (py::ssize_t i = 0; i < n; ++i) {
    for (py::ssize_t j = 0; j < n; ++j)
      image[static_cast<std::size_t>(i) * size + static_cast<std::size_t>(j)] = view(j, i);
  }
  return image;
}

// Copies the Python arguments into plain C++ data while the GIL is held, samples the images into
// planes, fits them with the GIL released, then builds the answer. Refusals raise ValueError, and
// no partial result is returned.
py::dict DecomposeIntensityImages(const py::sequence& images, const std::vector<double>& distancesMm, double diameterMm,
                                  double frequencyGhz, double cellMm, double cx, double cy, const std::string& modes,
                                  bool components, double maxPoints, unsigned threads,
                                  const std::optional<std::string>& outside) {
  // Written as a negated comparison so that NaN, for which > is false, is refused too.
  if (!(diameterMm > 0.0)) throw py::value_error("diameter_mm must be above 0");
  if (!(frequencyGhz > 0.0)) throw py::value_error("frequency_ghz must be above 0");
  std::optional<radiate::ApertureModel> model;
  if (outside) {
    model = radiate::ApertureModelFromCode(*outside);
    if (!model)
      throw py::value_error("outside takes 'flanged' or 'huygens' (the open end's model), not '" + *outside + "'");
  }
  // Resolved before the image loop, so a wrong mode name is reported without first converting
  // large arrays.
  const auto basis = ModesOfNames(modes, diameterMm, frequencyGhz, "modes");
  if (const Failure* failure = std::get_if<Failure>(&basis)) throw py::value_error(failure->message);
  IntensityImages in;
  in.cellMm = cellMm;
  in.centerX = cx;
  in.centerY = cy;
  in.components = components;
  in.distancesMm = distancesMm;
  // This loop does not compare the number of images with the number of distances;
  // CheckIntensityImages receives both in one struct.
  for (std::size_t p = 0; p < py::len(images); ++p) {
    const std::string name = "images[" + std::to_string(p) + "]";
    if (components) {
      const py::object pair = images[p];
      // The type is tested before the length, since len() of a non-sequence would raise a
      // TypeError without the image's name. A (2, N, N) array passes as well as a tuple.
      if (!py::isinstance<py::sequence>(pair) || py::len(pair) != 2)
        throw py::value_error(name + " must be a pair (|E_x|^2, |E_y|^2) with components=True");
      const py::sequence two = py::reinterpret_borrow<py::sequence>(pair);
      // Pairs are flattened, x before y, so plane p has its two images at 2p and 2p + 1: plane 1
      // uses entries 2 and 3. The components flag has to travel with the list for it to be read
      // correctly.
      in.images.push_back(ImageOf(two[0], name + "[0]", in.n));
      in.images.push_back(ImageOf(two[1], name + "[1]", in.n));
    } else {
      in.images.push_back(ImageOf(images[p], name, in.n));
    }
  }
  // Has to precede the sampling below, which is given the same images and geometry.
  if (const std::optional<std::string> refusal = CheckIntensityImages(in, diameterMm)) throw py::value_error(*refusal);
  int stride = 1;
  const radiate::OutsideImageGrid grid{in.n, cellMm, cx, cy};
  // Both branches yield the same plane type, so the fit below is shared. The stride handed to the
  // sampler is reported in the answer.
  const std::vector<IntensityPlane> planes =
      model ? radiate::SampleOutsideImages(grid, in.images, components, distancesMm, maxPoints, stride)
            : SampleIntensityImages(in, diameterMm, maxPoints, stride);
  // Refers into basis, which therefore has to outlive the fit. The get cannot throw, because the
  // Failure case has already left the function.
  const std::vector<GuideMode>& list = std::get<std::vector<GuideMode>>(basis);
  // These two are declared outside the block so that they survive it: the answer reads them once
  // the GIL is held again.
  std::variant<IntensityContent, Failure> result;
  std::optional<radiate::OutsidePlanes> radiated;
  {
    // No Python object may be touched until this block ends. That holds because the images,
    // distances and mode list are C++ copies by now.
    py::gil_scoped_release released;
    const GuideSectionFields section(list, diameterMm, frequencyGhz, threads);
    // Inside the guide one set of section fields serves all planes, so each entry points to the
    // same object. With an outside model these pointers are replaced below.
    std::vector<const PlaneModeFields*> operators(planes.size(), &section);
    if (model) {
      auto built = radiate::RadiateModesToPlanes(planes, list, diameterMm, frequencyGhz, *model, grid, threads);
      if (const Failure* failure = std::get_if<Failure>(&built)) {
        // The failure names a command-line option; the Python caller should read the name of the
        // keyword argument instead.
        const std::string name = failure->subject == "--distances" ? "distances_mm: "
                                 : failure->subject == "--modes"   ? "modes: "
                                                                   : "";
        // Throwing here is allowed without the GIL, as py::value_error is a plain C++ exception.
        // Unwinding destroys released, which takes the GIL back before pybind11 makes the Python
        // error.
        throw py::value_error(name + failure->message);
      }
      // Moved out before Operators() is called: built ends with this if block, while the raw
      // pointers in operators are used after it, by the fit.
      radiated = std::move(std::get<radiate::OutsidePlanes>(built));
      operators = radiated->Operators();
    }
    IntensityFitOptions options;
    options.threads = threads;
    result = DecomposeIntensity(planes, operators, list, diameterMm, frequencyGhz, options);
  }
  if (const Failure* failure = std::get_if<Failure>(&result)) throw py::value_error(failure->message);
  const IntensityContent& content = std::get<IntensityContent>(result);
  py::list rows;
  // Rows keep the order of content.modes; nothing is sorted here.
  for (const IntensityModeRow& a : content.modes) {
    py::dict row;
    row["family"] = ModeFamilyName(a.mode.family);
    row["m"] = a.mode.m;
    row["n"] = a.mode.n;
    row["polarization"] = PolarizationCodeOf(a.mode);
    row["amplitude"] = a.amplitude;
    row["power_w"] = a.powerW;
    row["fraction"] = a.fraction;
    row["phase_deg"] = a.phaseDeg;
    // Groups count from 1 and the lists below from 0, so a row with group 2 finds its power at
    // group_power_w[1].
    row["group"] = a.group;
    rows.append(row);
  }
  py::dict answer;
  answer["modes"] = rows;
  answer["group_power_w"] = content.groupPowerW;
  answer["group_fraction"] = content.groupFraction;
  answer["plane_residual"] = content.planeResidual;
  answer["total_power_w"] = content.totalPowerW;
  answer["converged"] = content.converged;
  answer["iterations"] = content.iterations;
  answer["stride"] = stride;
  // Without outside these two keys are absent rather than None, so callers have to test for them.
  if (radiated) {
    answer["padding"] = radiated->padding;
    answer["coverage"] = radiated->coverage;
  }
  return answer;
}

}  // namespace

void BindIntensity(py::module_& module) {
  // Names are matched to the C++ parameters by position. Several neighbours are all double, so
  // exchanging two of them, such as cx and cy, would compile and quietly give wrong results.
  module.def("decompose_intensity", &DecomposeIntensityImages, py::arg("images"), py::arg("distances_mm"),
             py::kw_only(), py::arg("diameter_mm"), py::arg("frequency_ghz"), py::arg("cell_mm"), py::arg("cx"),
             py::arg("cy"), py::arg("modes"), py::arg("components") = false, py::arg("max_points") = 40000.0,
             py::arg("threads") = 0u, py::arg("outside") = py::none(),
             "decompose_intensity(images, distances_mm, *, diameter_mm, frequency_ghz, cell_mm, cx, cy, modes,\n"
             "                    components=False, max_points=40000, threads=0, outside=None) -> dict\n\n"
             "The mode content from intensity images alone, as 'tavora-calc decompose --intensity' computes\n"
             "it: images is a list of real (N, N) |E|^2 arrays laid out as the maps are, [j, i] (or with\n"
             "components=True of pairs (|E_x|^2, |E_y|^2)), one per plane, on the planes at distances_mm\n"
             "(mm along the guide, towards the open end; a run's Distance d is the plane z = -d). cell_mm\n"
             "and the axis cx, cy in grid cells place the guide of diameter_mm (mm); modes is the basis,\n"
             "e.g. 'TE22,6 TE21,6 OTE19,7' (a name without O or X stands for both variants). Fits the\n"
             "modes' complex amplitudes to the intensities at up to about max_points points of each plane.\n"
             "Returns {'modes': [{'family', 'm', 'n', 'polarization', 'amplitude' (sqrt W for images in\n"
             "(V/mm)^2), 'power_w', 'fraction', 'phase_deg' (relative to the strongest), 'group'} by falling\n"
             "power], 'group_power_w', 'group_fraction' (the modes of equal beta together, group g at\n"
             "g - 1: what the images fix), 'plane_residual' (rms of fitted - measured over rms of measured,\n"
             "per plane), 'total_power_w', 'converged', 'iterations', 'stride'}. Raises ValueError for\n"
             "images or modes that cannot be used.\n\n"
             "outside='flanged' or 'huygens' (the open end's model, as tavora.radiate takes it): the planes lie\n"
             "in front of the open end at distances_mm from it (0 or more), the images as a camera takes the\n"
             "beam; each mode is radiated there by the near-field operator and read at every image point,\n"
             "on a zero-padded window of the images' cell. The images must cover the beam; the answer adds\n"
             "'padding' (the window's side) and 'coverage' (per plane, the least share of a basis mode's\n"
             "|E|^2 that falls within the images; below 0.99 the images are too small).");
}

}  // namespace tavora::python
