/*
 * Finds the complex amplitudes of a given list of modes from intensity images on two or more
 * planes and prints them as CSV. RunIntensityDecomposeCommand checks the words, loads the images
 * into one IntensityImages, samples them and passes the planes to DecomposeIntensity. The mode
 * fields at the sampled points come from the guide's cross section, shared by the planes, or with
 * --outside from modes radiated to each plane. The fit reaches both through plain pointers, so the
 * objects behind them must live until it returns. The table goes to out; progress, coverage and
 * warnings go to err.
 */
#include "cli/intensitydecompose.h"

#include <cmath>
#include <memory>
#include <optional>

#include "cli/args.h"
#include "common/numtext.h"
#include "fieldrecord/npyread.h"
#include "modemath/intensitycontent.h"
#include "modemath/intensityimages.h"
#include "modemath/modechart.h"
#include "modemath/modecontent.h"
#include "modemath/modelist.h"
#include "radiate/outsideplanes.h"

namespace tavora::cli {
namespace {

// The intensity row is accepted and then not looked at: the word has already chosen this form and
// is still among the words when they are parsed here. Options of the plain form that have no row,
// such as max-modes, do not belong to this one.
constexpr OptionSpec kIntensityOptions[] = {
    // clang-format off
    {"intensity", false, "", "decompose intensity images (this form)"},
    {"distances", true, "Z1,Z2,...", "the planes' distances along the guide in mm, one per plane"},
    {"outside", true, "MODEL", "the planes lie in front of the open end, the distances in mm from it: flanged or huygens"},
    {"modes", true, "LIST", "the basis, e.g. \"TE22,6 TE21,6 OTE19,7\" (blank- or ;-separated)"},
    {"xy", false, "", "each plane is two images, |E_x|^2 then |E_y|^2 (default: one |E|^2 image)"},
    {"diameter", true, "MM", "real waveguide diameter in mm"},
    {"frequency", true, "GHZ", "frequency in GHz"},
    {"cell-mm", true, "MM", "grid cell width in mm"},
    {"center", true, "CX,CY", "the guide's axis in grid cells (column, row), e.g. 63.5,63.5"},
    {"max-points", true, "P", "fit at most about P points of each plane, every s-th row and column (default 40000)"},
    {"threads", true, "T", "threads (default: every core)"},
    {"help", false, "", "show this text"},
    // clang-format on
};

// The residual of a plane above which a warning names it.
constexpr double kResidualWarning = 0.05;

// Several figures are typed by hand and have to follow the code: the 5 % of kResidualWarning, the
// default of 40000 points and the coverage limit. The memory example is 32 * 40000 * 20 * 4 = 102
// million bytes, so it changes with that default too.
std::string Usage() {
  return "usage: tavora-calc decompose --intensity IMAGE.npy... --distances Z1,Z2,... --modes LIST\n"
         "                             --diameter MM --frequency GHZ --cell-mm MM --center CX,CY\n"
         "                             [--xy] [--outside flanged|huygens] [--max-points P] [--threads T]\n\n" +
         OptionsHelp(kIntensityOptions) +
         "\nThe mode content of a field known only by its intensity on two or more planes inside the\n"
         "guide (a camera's |E|^2, or |E_x|^2 and |E_y|^2 through a polariser with --xy): the complex\n"
         "amplitudes of the listed modes, up to one common phase. Each image is a NumPy grid [i, j]\n"
         "with i along x, float32 or float64, N x N like the exports; --xy takes two files per plane.\n"
         "In (V/mm)^2 the amplitudes come out in sqrt(W); in any other unit only the fractions and\n"
         "phases mean something. The distances grow the way the power flows, towards the open end: a\n"
         "run's Distance d is the plane z = -d (give negative values as --distances=0,-60). The fit\n"
         "holds about 32 bytes per point, mode and plane (40000 points, 20 modes, 4 planes: 100 MB).\n"
         "The field is sum_k c_k e_k e^{-j beta_k z}: a least-squares fit of\n"
         "the c_k to the intensities (Levenberg-Marquardt), started from the group of equal beta that\n"
         "alone fits best, each of its members and pairs of them, the other modes at 0; it stops when\n"
         "a step lowers the sum of squares by less than 1e-10 of itself.\n"
         "Modes of equal beta (O and X of one mode, TE0n with TM1n) are never told apart by the\n"
         "planes, only by their patterns: alone, a co- and a counter-rotating mode give the same\n"
         "images. Their group's total power is printed as a row of its own, and is what the images\n"
         "fix; the split within a group rests on its interference with modes of other beta.\n"
         "With --outside the planes lie in front of the open end, at the distances in mm from it (0 or\n"
         "more), as infrared images of the beam are taken: each basis mode, launched with unit power, is\n"
         "radiated by the near-field operator of 'tavora-calc radiate' (flanged: tangential E in an\n"
         "infinite flange; huygens: unflanged, E and H) on a zero-padded window of the images' cell, and\n"
         "read at every image point (the guide's circle no longer bounds them). The window is the\n"
         "smallest fast FFT side that holds the images with 1/64 of it to spare on each side, and at\n"
         "least twice the aperture's grid; the transform is periodic, so the images must cover the beam.\n"
         "stderr gives the window and each plane's coverage, the least share of a basis mode's |E|^2 on\n"
         "the plane that falls within the images, with a warning below 95 %.\n"
         "Prints CSV:\n"
         "  family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction,phase_deg,group,z_mm,residual\n"
         "the modes by falling power (phase relative to the strongest, in degrees; group, the modes of\n"
         "equal beta), then 'group' rows with a group's total power and fraction (groups of two or\n"
         "more), then 'plane' rows with each plane's distance in mm and residual: the rms of\n"
         "(fitted - measured) intensity over the rms of the measured one. A residual above 5 % or a fit\n"
         "that did not converge comes with a warning on stderr.\n"
         "Exit status 0 when the table is printed, 1 when a file cannot be read or holds a value that\n"
         "is not a finite number, the grid does not hold the guide or the fit cannot be made, 2 for\n"
         "bad arguments.\n";
}

// Required options only; a missing one and one that is zero, negative, infinite or nan both end as
// UsageError. Usage, Positive and Number also exist in decompose.cpp; the unnamed namespaces keep
// the two sets apart at link time.
double Positive(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> v = NumberOption(args, name);
  if (!v) throw UsageError("--" + std::string(name) + " is required");
  // nan compares false with 0, so the negated form refuses it where v <= 0 would let it pass.
  if (!(*v > 0.0) || !std::isfinite(*v)) throw UsageError("--" + std::string(name) + " must be above 0");
  return *v;
}

// Cuts the text at its commas and keeps the order given, because the images are matched to the
// distances by position: "0,-60" gives 0 for the first plane and -60 for the second. One wrong
// item refuses the whole list and is quoted in the message.
std::vector<double> Distances(const std::string& text) {
  std::vector<double> values;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::optional<double> v = StrictNumber(item);
    if (!v || !std::isfinite(*v)) throw UsageError("--distances takes numbers in mm, Z1,Z2,..., not '" + item + "'");
    values.push_back(*v);
    // The last item has no comma after it. Without this exit, start would become npos + 1, which
    // wraps to 0, and the list would be read again without end.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

std::string Number(double v) { return ShortNumberText(v); }

}  // namespace

// The checks go from cheap to costly: the words, then the images one by one, then the sampling,
// the radiation and the fit. The table is written once the fit has succeeded, so an earlier
// failure leaves out untouched. Warnings about coverage, convergence or residuals do not change
// the exit status.
int RunIntensityDecomposeCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  return ReportingUsageErrors("decompose --intensity", err, [&]() -> int {
    const ParsedArgs args = ParseArgs(words, kIntensityOptions);
    if (args.Has("help")) {
      out << Usage();
      return kExitSuccess;
    }
    const std::vector<std::string>& files = args.Positional();
    for (const std::string& file : files) {
      // A name shorter than four characters is refused first, as size() - 4 would wrap around.
      // This looks at the name alone; the contents are tested when the file is read.
      if (file.size() < 4 || file.compare(file.size() - 4, 4, ".npy") != 0)
        throw UsageError("'" + file + "' is not a NumPy image (.npy)");
    }
    const bool xy = args.Has("xy");
    const std::optional<std::string> distanceText = args.Get("distances");
    if (!distanceText) throw UsageError("--distances is required");
    const std::vector<double> distances = Distances(*distanceText);
    if (distances.size() < 2) throw UsageError("--distances: give two planes or more (one image fixes no phase)");
    // Empty means planes inside the guide. The same optional later chooses the sampling, the
    // source of the mode fields and the wording of the messages.
    std::optional<radiate::ApertureModel> outside;
    if (const std::optional<std::string> code = args.Get("outside")) {
      outside = radiate::ApertureModelFromCode(*code);
      if (!outside) throw UsageError("--outside takes flanged or huygens (the open end's model), not '" + *code + "'");
      // Refused only with --outside. Inside the guide negative values are the usual ones, since a
      // run's Distance d is the plane z = -d.
      for (const double z : distances) {
        if (z < 0.0) {
          throw UsageError(
              "--distances: with --outside the planes lie in front of the open end, 0 or more mm from "
              "it, not " +
              Number(z));
        }
      }
    }
    // The files run plane by plane: with --xy and three distances six images are needed, x and y
    // of the first plane, then of the second, then of the third. files[p * perPlane] is therefore
    // the first image of plane p, which the messages below use as its name.
    const std::size_t perPlane = xy ? 2 : 1;
    if (files.size() != distances.size() * perPlane) {
      throw UsageError(std::to_string(distances.size()) + " distances need " +
                       std::to_string(distances.size() * perPlane) + " images" +
                       (xy ? " (|E_x|^2 and |E_y|^2 of each plane)" : "") + ", not " + std::to_string(files.size()));
    }
    const double diameter = Positive(args, "diameter");
    const double frequency = Positive(args, "frequency");
    const double cell = Positive(args, "cell-mm");
    const std::optional<std::string> center = args.Get("center");
    if (!center) throw UsageError("--center is required");
    const std::size_t comma = center->find(',');
    // A text without a comma leaves both numbers empty, and the test below then stops before it
    // reads either value.
    const std::optional<double> cx = comma == std::string::npos ? std::nullopt : StrictNumber(center->substr(0, comma));
    const std::optional<double> cy =
        comma == std::string::npos ? std::nullopt : StrictNumber(center->substr(comma + 1));
    if (!cx || !cy || !std::isfinite(*cx) || !std::isfinite(*cy))
      throw UsageError("--center takes two numbers CX,CY, not '" + *center + "'");
    const std::optional<std::string> modeText = args.Get("modes");
    if (!modeText) throw UsageError("--modes is required (the basis, e.g. \"TE22,6 TE21,6 TE23,6\")");
    const auto basis = ModesOfNames(*modeText, diameter, frequency, "--modes");
    // A basis that cannot be made from the names is a fault of the words, hence UsageError.
    // Failures of the radiation and of the fit, further down, return kExitFailure instead.
    if (const Failure* failure = std::get_if<Failure>(&basis)) throw UsageError(failure->message);
    // A reference into basis, not a copy: basis has to stay alive and unchanged while modes is in
    // use, down to the fit.
    const std::vector<GuideMode>& modes = std::get<std::vector<GuideMode>>(basis);
    double maxPoints = 40000;
    if (const std::optional<double> p = NumberOption(args, "max-points")) {
      // Kept as a double with no test for a whole number, unlike --threads, because it is only a
      // bound for choosing the stride. nan fails the first comparison and is refused.
      if (!(*p >= 100 && *p <= 1e8)) throw UsageError("--max-points must be from 100 to 1e8");
      maxPoints = *p;
    }
    unsigned threads = 0;
    if (const std::optional<double> t = NumberOption(args, "threads")) {
      if (!(*t >= 0 && *t <= 1024 && *t == std::floor(*t)))
        throw UsageError("--threads must be a whole number from 0 to 1024");
      threads = static_cast<unsigned>(*t);
    }

    // One cell width and one centre are stored for the whole set, so the images must share them as
    // well as their size.
    IntensityImages in;
    in.cellMm = cell;
    in.centerX = *cx;
    in.centerY = *cy;
    in.components = xy;
    in.distancesMm = distances;
    for (std::size_t f = 0; f < files.size(); ++f) {
      NpyGrid image;
      std::string error;
      if (!ReadNpyRealGrid(files[f], image, error)) {
        err << "tavora-calc decompose: " << error << '\n';
        return kExitFailure;
      }
      // in.n is set at the end of the first pass, so the first image fixes the side and each later
      // one is compared with it.
      if (f > 0 && image.n != in.n) {
        err << "tavora-calc decompose: " << files[f] << " is " << image.n << " x " << image.n << ", " << files.front()
            << " " << in.n << " x " << in.n << '\n';
        return kExitFailure;
      }
      // Tested on the full image, before sampling: a nan at a point that the stride would skip
      // still stops the run.
      if (const std::optional<std::string> bad = FirstNonFinitePoint(image.values, image.n)) {
        err << "tavora-calc decompose: " << files[f] << ": " << *bad << "; nothing was decomposed\n";
        return kExitFailure;
      }
      in.n = image.n;
      // The reference lasts only until the next emplace_back, which may move the vectors; it is
      // used within this pass alone.
      std::vector<double>& values = in.images.emplace_back(image.values.size());
      // NpyGrid holds complex values even when the file is real, so the intensity is the real
      // part.
      for (std::size_t k = 0; k < values.size(); ++k) values[k] = image.values[k].real();
    }
    if (const std::optional<std::string> refusal = CheckIntensityImages(in, diameter)) {
      err << "tavora-calc decompose: " << *refusal << '\n';
      return kExitFailure;
    }
    // The sampling sets stride, and the message below reports it. The number of points falls with
    // its square: of 600 x 600 points a stride of 3 keeps 200 x 200 = 40000.
    int stride = 1;
    const radiate::OutsideImageGrid grid{in.n, cell, *cx, *cy};
    const std::vector<IntensityPlane> planes =
        outside ? radiate::SampleOutsideImages(grid, in.images, xy, distances, maxPoints, stride)
                : SampleIntensityImages(in, diameter, maxPoints, stride);
    // planes.front() relies on the earlier demand for two distances or more. The point count shown
    // is that of the first plane.
    err << "tavora-calc decompose: fitting " << modes.size() << " modes to " << planes.size() << " planes of "
        << planes.front().xMm.size() << " points (every " << stride << (stride == 1 ? "st" : "th")
        << (outside ? " row and column of the images)\n" : " row and column inside the guide)\n");
    const GuideSectionFields section(modes, diameter, frequency, threads);
    // Inside the guide the modes have the same pattern at each plane, so one object serves them
    // all and its address is repeated once per plane. The vector does not own it.
    std::vector<const PlaneModeFields*> operators(planes.size(), &section);
    std::optional<radiate::OutsidePlanes> radiated;
    if (outside) {
      auto built = radiate::RadiateModesToPlanes(planes, modes, diameter, frequency, *outside, grid, threads);
      if (const Failure* failure = std::get_if<Failure>(&built)) {
        // The subject may be empty; it is printed with its colon only when there is one.
        err << "tavora-calc decompose: " << failure->subject << (failure->subject.empty() ? "" : ": ")
            << failure->message << '\n';
        return kExitFailure;
      }
      // Moved out of built before Operators() is called: built ends with this block, while
      // radiated lasts as long as the fit needs the pointers.
      radiated = std::move(std::get<radiate::OutsidePlanes>(built));
      operators = radiated->Operators();
      err << "tavora-calc decompose: the modes radiated from the " << radiate::ApertureModelName(*outside)
          << " on a window of " << radiated->padding << " x " << radiated->padding << " cells of " << Number(cell)
          << " mm\n";
      for (std::size_t p = 0; p < planes.size(); ++p) {
        // leastCovered holds an index into modes for each plane, so the message can name the mode
        // that reaches furthest beyond the images.
        const GuideMode& least = modes[radiated->leastCovered[p]];
        // The coverage is a share from 0 to 1: 0.9312 is printed as 93.12 %. The line appears for
        // each plane, and a low value only adds the warning and the advice; the fit goes on.
        const bool short_ = radiated->coverage[p] < radiate::kOutsideCoverageLimit;
        err << "tavora-calc decompose: " << (short_ ? "warning: " : "") << "the images at " << Number(planes[p].zMm)
            << " mm (" << files[p * perPlane] << ") hold " << GeneralText(100.0 * radiated->coverage[p], 4)
            << " % of the |E|^2 of " << PolarizationCodeOf(least) << least.m << ',' << least.n
            << " (the least covered mode)"
            << (short_ ? ": the beam reaches beyond them; take wider images, or planes nearer the open end" : "")
            << '\n';
      }
    }
    IntensityFitOptions options;
    options.threads = threads;
    const auto result = DecomposeIntensity(planes, operators, modes, diameter, frequency, options);
    // Returned before the header is written, so a fit that cannot be made leaves no table. A fit
    // that ran but did not converge is no Failure and is printed below.
    if (const Failure* failure = std::get_if<Failure>(&result)) {
      err << "tavora-calc decompose: " << failure->message << '\n';
      return kExitFailure;
    }
    const IntensityContent& content = std::get<IntensityContent>(result);
    out << "family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction,phase_deg,group,z_mm,residual\n";
    // Counts the modes in each group. Group numbers start at 1 and the vector at 0, hence the - 1:
    // rows of groups 1, 2 and 1 give the counts 2 and 1.
    std::vector<int> members(content.groupPowerW.size(), 0);
    for (const IntensityModeRow& row : content.modes) ++members[static_cast<std::size_t>(row.group - 1)];
    for (const IntensityModeRow& a : content.modes) {
      out << ModeFamilyName(a.mode.family) << ',' << a.mode.m << ',' << a.mode.n << ',' << (a.mode.xVariant ? 'X' : 'O')
          << ',' << Number(a.amplitude.real()) << ',' << Number(a.amplitude.imag()) << ',' << Number(a.powerW) << ','
          << Number(a.fraction) << ',' << GeneralText(a.phaseDeg, 6) << ',' << a.group << ",,\n";
    }
    for (std::size_t g = 0; g < members.size(); ++g) {
      // A group of one is skipped, because its total would only repeat the power of its single
      // mode.
      if (members[g] < 2) continue;
      out << "group,,,,,," << Number(content.groupPowerW[g]) << ',' << Number(content.groupFraction[g]) << ",," << g + 1
          << ",,\n";
    }
    for (std::size_t p = 0; p < planes.size(); ++p) {
      // z_mm and residual are the last two columns, so the row is padded with empty fields up to
      // them. The mode and group rows do the reverse and leave these two empty.
      out << "plane,,,,,,,,,," << Number(planes[p].zMm) << ',' << GeneralText(content.planeResidual[p], 6) << '\n';
    }
    // Flushed so that a failed write shows in the stream's state before the exit status is chosen.
    // From here on only err is written.
    out.flush();
    if (!out) return kExitFailure;
    err << "tavora-calc decompose: " << (content.converged ? "converged" : "did not converge") << " after "
        << content.iterations << " iterations (the best of " << content.starts << " starts)\n";
    // The amplitudes are already printed by now, so a script that reads only the table and the
    // exit status does not learn that the fit stopped early.
    if (!content.converged) {
      err << "tavora-calc decompose: warning: the fit stopped at its iteration limit; the amplitudes may be off\n";
    }
    for (std::size_t p = 0; p < planes.size(); ++p) {
      // Judged plane by plane, so one bad image or distance shows even when the others fit well. A
      // residual of 0.072 is above the limit of 0.05 and prints as 7.2 %; with --xy the file named
      // for the second plane is files[2], its first image.
      if (content.planeResidual[p] > kResidualWarning) {
        err << "tavora-calc decompose: warning: the plane at " << Number(planes[p].zMm) << " mm ("
            << files[p * perPlane] << ") leaves a residual of " << GeneralText(100.0 * content.planeResidual[p], 3)
            << " %: the basis may lack a mode that is there, a distance, diameter, cell width or centre may be off, "
               "or the images are noisier than that\n";
      }
    }
    return kExitSuccess;
  });
}

}  // namespace tavora::cli
