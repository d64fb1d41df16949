#include "cli/modes.h"

#include <cmath>
#include <optional>
#include <span>

#include "cli/args.h"
#include "common/numtext.h"
#include "modemath/eigenvalue.h"

namespace tavora::cli {
namespace {

constexpr OptionSpec kModesOptions[] = {
    {"diameter", true, "MM", "waveguide diameter in mm (with --frequency)"},
    {"frequency", true, "GHZ", "frequency in GHz (with --diameter)"},
    {"help", false, "", "show this text"},
};

std::string ModesUsage() {
  return "usage: tavora-calc modes [--diameter MM --frequency GHZ]\n"
         "Lists the built-in eigenvalue table as CSV: family,m,n,u (TE rows, then TM rows).\n"
         "With a diameter and a frequency it adds cutoff_mm,guide_mm,propagates; a mode exactly at\n"
         "cutoff counts as propagating (the calculation still runs) and has no guide wavelength.\n"
         "options:\n" +
         OptionsHelp(kModesOptions);
}

// A required positive number option.
double PositiveOption(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> value = NumberOption(args, name);
  if (!value) throw UsageError("option '--" + std::string(name) + "' is missing");
  if (!(*value > 0.0)) {
    throw UsageError("option '--" + std::string(name) + "' must be above 0, not " + *args.Get(name));
  }
  return *value;
}

struct Waveguide {
  double diameterMm;
  double frequencyGhz;
};

void WriteRows(std::ostream& out, const char* family, std::span<const EigenRow> rows,
               const std::optional<Waveguide>& guide) {
  // The wavelength step's constants: pi to ten digits and c = 299.793 mm GHz.
  const double lambda = guide ? 299.793 / guide->frequencyGhz : 0.0;
  for (const EigenRow& row : rows) {
    out << family << ',' << row.m << ',' << row.n << ',' << ShortNumberText(row.u);
    if (guide) {
      // The multiplication comes first, as in the wavelength step.
      const double cutoff = (3.141592654 * guide->diameterMm) / row.u;
      out << ',' << ShortNumberText(cutoff) << ',';
      if (cutoff > lambda) {
        const double ratio = lambda / cutoff;
        out << ShortNumberText(lambda / std::sqrt(1.0 - ratio * ratio)) << ",yes";
      } else {
        out << (cutoff < lambda ? ",no" : ",yes");
      }
    }
    out << '\n';
  }
}

}  // namespace

int RunModesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<Waveguide> guide;
  try {
    const ParsedArgs parsed = ParseArgs(args, kModesOptions);
    if (parsed.Has("help")) {
      out << ModesUsage();
      return kExitSuccess;
    }
    if (!parsed.Positional().empty()) throw UsageError("unexpected argument '" + parsed.Positional().front() + "'");
    if (parsed.Has("diameter") || parsed.Has("frequency")) {
      guide = Waveguide{PositiveOption(parsed, "diameter"), PositiveOption(parsed, "frequency")};
    }
  } catch (const UsageError& e) {
    err << "tavora-calc modes: " << e.what() << "\n'tavora-calc modes --help' shows the options.\n";
    return kExitUsage;
  }

  out << "family,m,n,u" << (guide ? ",cutoff_mm,guide_mm,propagates" : "") << '\n';
  WriteRows(out, "TE", EigenRows(ModeFamily::TE), guide);
  WriteRows(out, "TM", EigenRows(ModeFamily::TM), guide);
  out.flush();
  return out ? kExitSuccess : kExitFailure;
}

}  // namespace tavora::cli
