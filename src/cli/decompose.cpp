#include "cli/decompose.h"

#include <optional>

#include "cli/args.h"
#include "common/numtext.h"
#include "fieldview/npyread.h"
#include "modemath/modecontent.h"
#include "modemath/modechart.h"

namespace tavora::cli {
namespace {

constexpr OptionSpec kDecomposeOptions[] = {
    {"diameter", true, "MM", "real waveguide diameter in mm"},
    {"frequency", true, "GHZ", "frequency in GHz"},
    {"cell-mm", true, "MM", "grid cell width in mm (the exports' D / (2 R))"},
    {"center", true, "CX,CY", "the guide's axis in grid cells (column, row), e.g. 255.5,255.5"},
    {"max-modes", true, "K", "project onto the K mode fields of lowest cutoff (default: every propagating one)"},
    {"threads", true, "T", "threads (default: every core)"},
    {"help", false, "", "show this text"},
};

std::string Usage() {
  return "usage: tavora-calc decompose NAME.ex.npy NAME.ey.npy --diameter MM --frequency GHZ\n"
         "                             --cell-mm MM --center CX,CY [--max-modes K] [--threads T]\n\n" +
         OptionsHelp(kDecomposeOptions) +
         "\nProjects the transverse E field (EX and EY, complex64 NumPy grids as --export npy writes\n"
         "them, [i, j] with i along x) onto the unit-power modes that propagate at the frequency: TE\n"
         "and TM, both angular variants for m >= 1 (O and X), from the wide table of u below 100.\n"
         "The projection is the E-field inner product a_k = <E, e_k> / <e_k, e_k> over the grid points\n"
         "inside the guide (the modes' transverse E are orthogonal, which also separates TE0n from\n"
         "TM1n); a unit-power mode carries |a_k|^2 W. Prints CSV by falling power:\n"
         "  family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction\n"
         "and last the residual, the part of E no listed mode explains, as power at 120 pi ohm:\n"
         "  residual,,,,,,power_w,power_fraction\n"
         "A grid that does not hold the whole guide is refused. Writes no file.\n"
         "Exit status 0, 1 when a file cannot be read or the grid does not hold the guide, 2 for\n"
         "bad arguments.\n";
}

double Positive(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> v = NumberOption(args, name);
  if (!v) throw UsageError("--" + std::string(name) + " is required");
  if (!(*v > 0.0) || !std::isfinite(*v)) throw UsageError("--" + std::string(name) + " must be above 0");
  return *v;
}

std::string Number(double v) { return ShortNumberText(v); }

}  // namespace

int RunDecomposeCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  std::string exPath, eyPath;
  TransverseFieldGrid grid;
  double diameter = 0, frequency = 0;
  std::size_t maxModes = 0;
  unsigned threads = 0;
  try {
    const ParsedArgs args = ParseArgs(words, kDecomposeOptions);
    if (args.Has("help")) {
      out << Usage();
      return kExitSuccess;
    }
    for (const std::string& file : args.Positional()) {
      const auto endsWith = [&](std::string_view tail) {
        return file.size() >= tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
      };
      std::string& slot = endsWith(".ex.npy") ? exPath : endsWith(".ey.npy") ? eyPath : exPath;
      if (!endsWith(".ex.npy") && !endsWith(".ey.npy")) {
        throw UsageError("'" + file + "' is not an EX or EY NumPy file (NAME.ex.npy, NAME.ey.npy)");
      }
      if (!slot.empty()) throw UsageError("two " + std::string(&slot == &exPath ? "EX" : "EY") + " files given");
      slot = file;
    }
    if (exPath.empty() || eyPath.empty()) throw UsageError("give the EX and the EY file (NAME.ex.npy NAME.ey.npy)");
    diameter = Positive(args, "diameter");
    frequency = Positive(args, "frequency");
    grid.cellMm = Positive(args, "cell-mm");
    const std::optional<std::string> center = args.Get("center");
    if (!center) throw UsageError("--center is required");
    const std::size_t comma = center->find(',');
    const std::optional<double> cx = comma == std::string::npos ? std::nullopt : StrictNumber(center->substr(0, comma));
    const std::optional<double> cy =
        comma == std::string::npos ? std::nullopt : StrictNumber(center->substr(comma + 1));
    if (!cx || !cy || !std::isfinite(*cx) || !std::isfinite(*cy)) {
      throw UsageError("--center takes two numbers CX,CY, not '" + *center + "'");
    }
    grid.centerX = *cx;
    grid.centerY = *cy;
    if (const std::optional<double> k = NumberOption(args, "max-modes")) {
      if (!(*k >= 1 && *k <= 100000 && *k == std::floor(*k))) throw UsageError("--max-modes must be a whole number from 1");
      maxModes = static_cast<std::size_t>(*k);
    }
    if (const std::optional<double> t = NumberOption(args, "threads")) {
      if (!(*t >= 0 && *t <= 1024 && *t == std::floor(*t))) throw UsageError("--threads must be a whole number from 0 to 1024");
      threads = static_cast<unsigned>(*t);
    }
  } catch (const UsageError& e) {
    err << "tavora-calc decompose: " << e.what() << "\n(see 'tavora-calc decompose --help')\n";
    return kExitUsage;
  }

  NpyGrid ex, ey;
  std::string error;
  if (!ReadNpyGrid(exPath, ex, error) || !ReadNpyGrid(eyPath, ey, error)) {
    err << "tavora-calc decompose: " << error << '\n';
    return kExitFailure;
  }
  if (ex.n != ey.n) {
    err << "tavora-calc decompose: EX is " << ex.n << " x " << ex.n << " and EY " << ey.n << " x " << ey.n << '\n';
    return kExitFailure;
  }
  grid.n = ex.n;
  grid.ex = std::move(ex.values);
  grid.ey = std::move(ey.values);
  if (const std::optional<std::string> refusal = CheckModeContentGrid(grid, diameter)) {
    err << "tavora-calc decompose: " << *refusal << '\n';
    return kExitFailure;
  }
  const std::vector<GuideMode> modes = PropagatingModes(diameter, frequency, maxModes);
  if (modes.empty()) {
    err << "tavora-calc decompose: no mode propagates in a " << Number(diameter) << " mm guide at "
        << Number(frequency) << " GHz\n";
    return kExitFailure;
  }
  const ModeContent content = DecomposeModes(grid, diameter, frequency, modes, threads);
  out << "family,m,n,variant,amplitude_re,amplitude_im,power_w,power_fraction\n";
  for (const ModeAmplitude& a : content.modes) {
    out << ModeFamilyName(a.mode.family) << ',' << a.mode.m << ',' << a.mode.n << ',' << (a.mode.xVariant ? 'X' : 'O')
        << ',' << Number(a.amplitude.real()) << ',' << Number(a.amplitude.imag()) << ',' << Number(a.powerW) << ','
        << Number(a.fraction) << '\n';
  }
  out << "residual,,,,,," << Number(content.residualPowerW) << ',' << Number(content.residualFraction) << '\n';
  out.flush();
  return out ? kExitSuccess : kExitFailure;
}

}  // namespace tavora::cli
