/*
 * Computes the field radiated from an aperture field read from files, and writes it as planes at
 * chosen distances, as a far-field pattern, or both. The words are parsed and checked against each
 * other before any input file is opened; mistakes there are thrown as UsageError, while later
 * failures come back as values and are turned into an exit status. One ApertureField, filled from
 * a .vti or from NumPy grids, serves every plane and the far field. Each result is computed,
 * written to its file and only then given its row in the table on out; progress, warnings and
 * errors go to err.
 */
#include "cli/radiate.h"

#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include "cli/args.h"
#include "common/numtext.h"
#include "fieldrecord/npyread.h"
#include "fieldrecord/vtiread.h"
#include "radiate/farfield.h"
#include "radiate/fftplan.h"
#include "radiate/nearfield.h"
#include "radiate/planefiles.h"
#include "radiate/polarplot.h"

namespace tavora::cli {
namespace {

using radiate::ApertureField;
using radiate::ApertureModel;

// The one table behind both ParseArgs and OptionsHelp. The names are looked up again as plain
// strings in RunRadiateCommand, so a renamed option has to be changed there too.
constexpr OptionSpec kRadiateOptions[] = {
    // clang-format off
    {"frequency", true, "GHZ", "frequency in GHz"},
    {"cell-mm", true, "MM", "grid cell width in mm (the exports' D / (2 R)); a .vti gives its spacing"},
    {"center", true, "CX,CY", "the guide's axis in grid cells (column, row); a .vti gives its origin"},
    {"model", true, "MODEL", "flanged (tangential E, image theory; the default) or huygens (unflanged: E and H)"},
    {"z", true, "MM[,MM...]", "distances of the planes from the open end, in mm (0 gives the aperture)"},
    {"far-field", false, "", "compute the far-field pattern E_theta, E_phi and the directivity"},
    {"polar", false, "", "with --far-field: also a polar plot of the directivity, NAME.farfield.svg"},
    {"padding", true, "M", "the padded FFT grid's side for the planes (default: chosen from z and the grid)"},
    {"theta-max", true, "DEG", "far field: theta from 0 to this (default 90)"},
    {"theta-step", true, "DEG", "far field: the step of theta (default 0.5)"},
    {"phi-step", true, "DEG", "far field: the step of phi from 0 to 360 (default 5)"},
    {"phi", true, "DEG[,DEG...]", "far field: these phi cuts instead of the steps, e.g. 0,90"},
    {"out", true, "NAME", "the files' names start with NAME (default: radiated, in the working folder)"},
    {"export", true, "FORMAT", "vtk (the default: NAME.z<MM>mm.vti) or npy (NAME.z<MM>mm.ex.npy, .ey.npy, .ez.npy)"},
    {"band-limit", true, "ON|OFF", "drop the waves that would wrap around the window (default: on with the chosen padding, off with --padding)"},
    {"fft-plan", true, "KIND", "estimate (the default; the same bits every run) or measure (faster after ~1 s of trials a size)"},
    {"threads", true, "T", "threads (default: every core)"},
    {"help", false, "", "show this text"},
    // clang-format on
};

// The limits quoted in this text (1e-4, 4 times, 4096, 0.01 %) are typed in, not taken from
// constants such as radiate::kWrapLimit, so a change of those has to be carried over by hand.
std::string Usage() {
  return "usage: tavora-calc radiate NAME.ex.npy NAME.ey.npy [NAME.hx.npy NAME.hy.npy] --frequency GHZ\n"
         "                           --cell-mm MM --center CX,CY [--model flanged|huygens]\n"
         "                           [--z MM[,MM...]] [--far-field] [options]\n"
         "       tavora-calc radiate NAME.vti --frequency GHZ [--z MM[,MM...]] [--far-field] [options]\n\n" +
         OptionsHelp(kRadiateOptions) +
         "\nThe field in front of the guide's open end, from the transverse field in it: EX and EY\n"
         "(and HX, HY for the Huygens model) as NumPy grids [i, j] with i along x (--export npy's\n"
         "files, or any field saved so, e.g. a decomposed mixture or a plane written here), or EX\n"
         "and EY of a .vti (flanged model only: it holds no H that is read). Two aperture models,\n"
         "named in every output:\n"
         "  flanged  the aperture in an infinite conducting plane: the tangential E fixes the field\n"
         "           in front exactly (image theory); the flange's edge diffraction is not modelled;\n"
         "  huygens  an unflanged guide approximated by the equivalent currents of E and H in free\n"
         "           space (Huygens' principle), good near the axis, poorer towards 90 degrees.\n"
         "Method: the angular spectrum of the aperture by FFT (FFTW3) on a zero-padded grid, each\n"
         "plane wave times e^{-j kz z}; evanescent waves decay. A plane goes to NAME.z<MM>mm.vti\n"
         "(EX, EY, EZ in V/mm r.m.s., the plane at height z) or to .npy files, on the padded\n"
         "window centred on the axis. The padding is chosen so that the field reaching the\n"
         "window's edge, which would wrap around, stays below 1e-4 of the plane's peak, growing\n"
         "the window up to 4 times the grid (at most 4096); a plane whose edge level stays above\n"
         "that gets a warning and the level in the table (an aperture that radiates to wide angles,\n"
         "a sharp rim, a plane far out: take a larger --padding, or the far field). With the chosen\n"
         "padding the plane is band-limited (--band-limit): the waves whose sideways shift within z\n"
         "would carry them out of the window, and the barely evanescent ones beyond them, are dropped\n"
         "with a smooth roll-off instead of wrapping around; a plane that so loses more than 0.01 %\n"
         "of the propagating power gets a warning saying how much (power_w is what the plane carries). The far field "
         "(--far-field) goes "
         "to NAME.farfield.csv:\n"
         "  theta_deg,phi_deg,re_e_theta_v,im_e_theta_v,re_e_phi_v,im_e_phi_v,directivity_dbi\n"
         "r E in V r.m.s. (the field times the distance), the directivity 4 pi U / P in dBi, P the\n"
         "power the model radiates; --polar adds NAME.farfield.svg, the directivity of up to four phi\n"
         "cuts against theta as a polar plot. Prints a table of what was written:\n"
         "  what,z_mm,padding,cell_mm,peak,edge_level,power_w,file\n"
         "(a plane's peak |E| in V/mm, its propagating power in W; the far field's peak directivity\n"
         "in dBi and its radiated power). Exit status 0 when everything was written (with or\n"
         "without a warning), 1 when a file cannot be read or written, holds a value that is not a\n"
         "finite number, or the memory runs out, 2 for bad arguments.\n";
}

// For options that have no default: a missing one is a usage error. The test is written as !(v >
// 0) so that a NaN, for which every comparison is false, is refused along with 0 and negative
// numbers; infinity needs the second test.
double Positive(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> v = NumberOption(args, name);
  if (!v) throw UsageError("--" + std::string(name) + " is required");
  if (!(*v > 0.0) || !std::isfinite(*v)) throw UsageError("--" + std::string(name) + " must be above 0");
  return *v;
}

// An absent option stays empty, so that the caller keeps the default of the FarFieldRequest. Only
// finiteness is checked here, not the sign or the range.
std::optional<double> Degrees(const ParsedArgs& args, std::string_view name) {
  const std::optional<double> v = NumberOption(args, name);
  if (v && !std::isfinite(*v)) throw UsageError("--" + std::string(name) + " must be a finite number of degrees");
  return v;
}

// Cuts the text at its commas and needs a finite number in every piece: "0,90" gives the words "0"
// and "90". The result holds at least one value, since even a text without a comma is one word.
// One bad word refuses the whole list, and the message quotes all of it.
std::vector<double> NumberList(const std::string& text, std::string_view option) {
  std::vector<double> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::optional<double> v = StrictNumber(word);
    if (!v || !std::isfinite(*v)) {
      throw UsageError("--" + std::string(option) + " takes numbers separated by commas, not '" + text + "'");
    }
    values.push_back(*v);
    // The last word has been stored by now. After a comma at the very end, start equals the text's
    // length, which substr still accepts, and one more round looks at an empty word.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

// The axis in grid cells from the origin in mm. The division can miss the number a user would type
// for --center by a few last bits: -(-0.3) / 0.1 gives 2.9999999999999996. Its 12-digit text reads
// back as 3, which lies within 4 epsilon of the quotient, so 3 is returned. For 1 / 3 the 12-digit
// number is about 3e-13 off, far more than that tolerance, and the quotient is kept as it is.
double CenterFromOrigin(double originMm, double cellMm) {
  const double c = -originMm / cellMm;
  const std::optional<double> typed = StrictNumber(GeneralText(c, 12));
  return typed && std::fabs(*typed - c) <= 4 * std::numeric_limits<double>::epsilon() * std::fabs(c) ? *typed : c;
}

// The length is compared first: for a shorter s the unsigned difference would wrap around and
// compare would throw.
bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "z12.5mm" of a distance.
std::string PlaneTag(double z) { return "z" + ShortNumberText(z) + "mm"; }

}  // namespace

// The order of the steps matters: every UsageError is thrown before the first file is read, so a
// mistyped option costs no reading or computing and leaves no output behind.
int RunRadiateCommand(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  return ReportingUsageErrors("radiate", err, [&]() -> int {
    const ParsedArgs args = ParseArgs(words, kRadiateOptions);
    if (args.Has("help")) {
      out << Usage();
      return kExitSuccess;
    }
    std::string vtiPath, paths[4];  // EX, EY, HX, HY
    // An index c means the same component in paths, in tails and in the slots further down, so the
    // three have to keep one order.
    const char* tails[4] = {".ex.npy", ".ey.npy", ".hx.npy", ".hy.npy"};
    // The files are told apart by their endings alone, so they may be given in any order. The
    // comparison is case-sensitive.
    for (const std::string& file : args.Positional()) {
      if (EndsWith(file, ".vti")) {
        if (!vtiPath.empty()) throw UsageError("two .vti files given");
        vtiPath = file;
        continue;
      }
      bool known = false;
      for (int c = 0; c < 4; ++c) {
        if (!EndsWith(file, tails[c])) continue;
        if (!paths[c].empty()) throw UsageError("two NAME" + std::string(tails[c]) + " files given");
        paths[c] = file;
        known = true;
      }
      if (!known) {
        throw UsageError("'" + file + "' is not an EX, EY, HX or HY NumPy file (NAME.ex.npy ...) or a .vti");
      }
    }
    ApertureModel model = ApertureModel::Flanged;
    if (const std::optional<std::string> m = args.Get("model")) {
      const std::optional<ApertureModel> parsed = radiate::ApertureModelFromCode(*m);
      if (!parsed) throw UsageError("--model is flanged or huygens, not '" + *m + "'");
      model = *parsed;
    }
    ApertureField field;
    field.frequencyGhz = Positive(args, "frequency");
    // The two kinds of input exclude each other. A .vti brings its own grid and carries no H here,
    // so options that would contradict it and the huygens model are refused, not ignored.
    if (!vtiPath.empty()) {
      for (const std::string& p : paths) {
        if (!p.empty()) throw UsageError("give a .vti or the NumPy files, not both");
      }
      if (args.Has("cell-mm") || args.Has("center")) {
        throw UsageError("a .vti gives the cell width and the centre itself");
      }
      if (model == ApertureModel::Huygens) {
        throw UsageError("the huygens model needs HX and HY: give NAME.ex.npy NAME.ey.npy NAME.hx.npy NAME.hy.npy");
      }
    } else {
      if (paths[0].empty() || paths[1].empty()) {
        throw UsageError("give the EX and the EY file (NAME.ex.npy NAME.ey.npy), or a NAME.vti");
      }
      if (model == ApertureModel::Huygens && (paths[2].empty() || paths[3].empty())) {
        throw UsageError("the huygens model needs HX and HY as well: add NAME.hx.npy NAME.hy.npy");
      }
      // H files that the model would not use are an error, so nobody takes a flanged result for
      // one that includes H.
      if (model == ApertureModel::Flanged && (!paths[2].empty() || !paths[3].empty())) {
        throw UsageError("the flanged model takes E only; give --model huygens to use HX and HY");
      }
      field.cellMm = Positive(args, "cell-mm");
      const std::optional<std::string> center = args.Get("center");
      if (!center) throw UsageError("--center is required");
      const std::vector<double> c = NumberList(*center, "center");
      if (c.size() != 2) throw UsageError("--center takes two numbers CX,CY, not '" + *center + "'");
      field.centerX = c[0];
      field.centerY = c[1];
    }
    std::vector<double> distances;
    if (const std::optional<std::string> z = args.Get("z")) {
      distances = NumberList(*z, "z");
      // NumberList has already refused NaN and infinity, so the sign is all that is left to check.
      // 0 is allowed and means the aperture itself.
      for (const double d : distances) {
        if (d < 0.0) throw UsageError("--z takes distances of 0 or more mm, not " + ShortNumberText(d));
      }
    }
    const bool farField = args.Has("far-field");
    if (args.Has("polar") && !farField) throw UsageError("--polar plots the far field: give --far-field as well");
    // Without --z the list is empty, so this catches a run that would have nothing to compute.
    if (distances.empty() && !farField) throw UsageError("give --z MM[,MM...], --far-field or both");
    radiate::PlaneRequest plane;
    if (const std::optional<double> m = NumberOption(args, "padding")) {
      // Stated as what must hold and then negated, so that a NaN is refused as well. 512 passes; 1
      // is below the range and 512.5 differs from its floor. The range test also comes before the
      // cast to int below, which is undefined for a double that does not fit.
      if (!(*m >= 2 && *m <= radiate::kMaxPadding && *m == std::floor(*m))) {
        throw UsageError("--padding must be a whole number of points up to " + std::to_string(radiate::kMaxPadding));
      }
      plane.padding = static_cast<int>(*m);
    }
    // Without the option plane.bandLimit is left at the default of PlaneRequest, which is not the
    // same as giving on or off.
    if (const std::optional<std::string> b = args.Get("band-limit")) {
      if (*b != "on" && *b != "off") throw UsageError("--band-limit is on or off, not '" + *b + "'");
      plane.bandLimit = *b == "on" ? radiate::BandLimit::On : radiate::BandLimit::Off;
    }
    radiate::FarFieldRequest far;
    // Each value overwrites its default only when it was given.
    if (const auto v = Degrees(args, "theta-max")) far.thetaMaxDeg = *v;
    if (const auto v = Degrees(args, "theta-step")) far.thetaStepDeg = *v;
    if (const auto v = Degrees(args, "phi-step")) far.phiStepDeg = *v;
    if (const std::optional<std::string> p = args.Get("phi")) far.phisDeg = NumberList(*p, "phi");
    if (const std::optional<double> t = NumberOption(args, "threads")) {
      // The same pattern as for --padding: whole numbers in a range that unsigned can hold, with
      // NaN refused. 0 is accepted and passed on; both requests get the same count.
      if (!(*t >= 0 && *t <= 1024 && *t == std::floor(*t)))
        throw UsageError("--threads must be a whole number from 0 to 1024");
      plane.threads = far.threads = static_cast<unsigned>(*t);
    }
    const std::string base = args.Get("out").value_or("radiated");
    if (base.empty()) throw UsageError("--out must name the files");
    const std::string format = args.Get("export").value_or("vtk");
    if (format != "vtk" && format != "npy") throw UsageError("--export is vtk or npy, not '" + format + "'");

    // Chosen before the first plane is propagated. Without the option the call is not made, and
    // the planning stays as it is.
    if (const std::optional<std::string> plan = args.Get("fft-plan")) {
      if (*plan != "estimate" && *plan != "measure") {
        throw UsageError("--fft-plan is estimate or measure, not '" + *plan + "'");
      }
      radiate::SetFftPlanning(*plan == "measure" ? radiate::FftPlanning::Measure : radiate::FftPlanning::Estimate);
    }

    std::string error;
    if (!vtiPath.empty()) {
      VtiTransverseField v;
      if (!ReadVtiTransverseField(vtiPath, v, error)) {
        err << "tavora-calc radiate: " << error << '\n';
        return kExitFailure;
      }
      field.n = v.n;
      field.cellMm = v.spacingMm;
      // The file gives the origin in mm, whereas the field wants the axis in cells, as --center
      // does.
      field.centerX = CenterFromOrigin(v.originXMm, v.spacingMm);
      field.centerY = CenterFromOrigin(v.originYMm, v.spacingMm);
      field.ex = std::move(v.ex);
      field.ey = std::move(v.ey);
    } else {
      // Where the grid of each path goes, in the order of paths. For the flanged model the two H
      // paths are empty here, so hx and hy stay empty.
      std::vector<std::complex<double>>* slots[4] = {&field.ex, &field.ey, &field.hx, &field.hy};
      for (int c = 0; c < 4; ++c) {
        if (paths[c].empty()) continue;
        NpyGrid g;
        if (!ReadNpyGrid(paths[c], g, error)) {
          err << "tavora-calc radiate: " << error << '\n';
          return kExitFailure;
        }
        // A field.n of 0 means that no grid has been read yet. EX comes first and is required, so
        // it sets the size and the message can name paths[0] as the reference: an EY of 32 x 32
        // beside an EX of 64 x 64 is reported with both sizes.
        if (field.n != 0 && g.n != field.n) {
          err << "tavora-calc radiate: " << paths[c] << " is " << g.n << " x " << g.n << ", " << paths[0] << " "
              << field.n << " x " << field.n << '\n';
          return kExitFailure;
        }
        field.n = g.n;
        *slots[c] = std::move(g.values);
      }
    }
    // Both kinds of input meet here, before anything is computed or printed. The fault lies in the
    // files' contents by now, so the status is 1 whatever the kind of the failure. With a .vti the
    // message is preceded by its path.
    if (const std::optional<Failure> f = radiate::CheckAperture(field, model)) {
      err << "tavora-calc radiate: " << (vtiPath.empty() ? std::string() : vtiPath + ": ") << f->message << '\n';
      return kExitFailure;
    }

    out << "# " << radiate::ApertureModelName(model) << ", " << ShortNumberText(field.frequencyGhz) << " GHz, "
        << field.n << " x " << field.n << " points of " << ShortNumberText(field.cellMm) << " mm\n";
    // Eight columns; every row below has to keep its seven commas, with empty cells for what does
    // not apply.
    out << "what,z_mm,padding,cell_mm,peak,edge_level,power_w,file\n";
    for (const double z : distances) {
      // Only the distance changes from plane to plane; padding, band limit and threads are shared.
      // A failure ends the command at once, and the files and rows of the planes before it stay.
      plane.zMm = z;
      err << "tavora-calc radiate: plane at z = " << ShortNumberText(z) << " mm...\n";
      auto result = radiate::PropagateToPlane(field, model, plane);
      if (const Failure* f = std::get_if<Failure>(&result)) {
        err << "tavora-calc radiate: " << f->message << '\n';
        // A request that the computation itself turns down counts as a bad argument (2); other
        // failures give 1.
        return f->kind == FailureKind::Input ? kExitUsage : kExitFailure;
      }
      const radiate::FieldPlane& p = std::get<radiate::FieldPlane>(result);
      const std::string name = base + "." + PlaneTag(z);
      // The name shown in the table. WritePlaneNpy gets the name without an ending because it
      // writes one file per component; the row names just the EX file. With --out a and z = 12.5
      // that is a.z12.5mm.ex.npy, or a.z12.5mm.vti for vtk.
      const std::string file = format == "vtk" ? name + ".vti" : name + ".ex.npy";
      const std::optional<Failure> written =
          format == "vtk" ? radiate::WritePlaneVti(p, name + ".vti") : radiate::WritePlaneNpy(p, name);
      if (written) {
        err << "tavora-calc radiate: " << written->message << '\n';
        return kExitFailure;
      }
      out << "plane," << ShortNumberText(z) << ',' << p.m << ',' << ShortNumberText(p.cellMm) << ','
          << GeneralText(p.peak, 6) << ',' << GeneralText(p.edgeLevel, 3) << ',' << GeneralText(p.propagatingPowerW, 7)
          << ',' << file << '\n';
      // Pushes the row out now, since the next plane may take long, and ahead of the warnings
      // about it on err.
      out.flush();
      // A warning leaves the exit status alone: the plane has been written. The 1e-4 in the
      // message is typed in and has to follow kWrapLimit.
      if (p.edgeLevel > radiate::kWrapLimit) {
        err << "tavora-calc radiate: warning: at z = " << ShortNumberText(z) << " mm the field at the edge of the "
            << p.m << " x " << p.m << " window is " << GeneralText(p.edgeLevel, 3)
            << " of the plane's peak (above 1e-4): that much wraps around into the plane. A wider --padding "
               "lowers it; an aperture that radiates to wide angles is better seen in the far field.\n";
      }
      // The fraction is shown in percent: 0.002 prints as 0.2 %. Here the limit in the message
      // does come from the constant.
      if (p.droppedPowerFraction > radiate::kDroppedPowerLimit) {
        err << "tavora-calc radiate: warning: at z = " << ShortNumberText(z) << " mm the band limit dropped "
            << GeneralText(100.0 * p.droppedPowerFraction, 3) << " % of the propagating power (above "
            << GeneralText(100.0 * radiate::kDroppedPowerLimit, 3) << " %): the waves at angles that leave the " << p.m
            << " x " << p.m
            << " window within z are not on the plane. A wider --padding keeps more; "
               "--band-limit off keeps them and lets them wrap around.\n";
      }
    }
    if (farField) {
      err << "tavora-calc radiate: far field...\n";
      // -1 lies below every tenth, so the first call prints even at 0 %.
      int lastShown = -1;
      // Prints once for each new tenth reached. Of 40 cuts, 3 done are 7 % by integer division,
      // still tenth 0, and 4 done are 10 %, tenth 1, which gives a new line. The lambda refers to
      // lastShown and err, so far must not be used beyond this block.
      far.progress = [&](int done, int count) {
        const int percent = 100 * done / count;
        if (percent / 10 == lastShown) return;
        lastShown = percent / 10;
        err << "tavora-calc radiate: far field " << percent << " % (" << done << " of " << count << " phi cuts)\n";
      };
      auto result = radiate::ComputeFarField(field, model, far);
      if (const Failure* f = std::get_if<Failure>(&result)) {
        err << "tavora-calc radiate: " << f->message << '\n';
        return f->kind == FailureKind::Input ? kExitUsage : kExitFailure;
      }
      const radiate::FarFieldPattern& p = std::get<radiate::FarFieldPattern>(result);
      const std::string file = base + ".farfield.csv";
      // The CSV is written before the plot, so it remains when the plot fails; neither row is
      // printed then, as both come after their writes.
      if (const std::optional<Failure> f = radiate::WriteText(radiate::FarFieldCsv(p), file)) {
        err << "tavora-calc radiate: " << f->message << '\n';
        return kExitFailure;
      }
      if (args.Has("polar")) {
        const std::string svg = base + ".farfield.svg";
        if (const std::optional<Failure> f = radiate::WriteText(radiate::PolarPlotSvg(p), svg)) {
          err << "tavora-calc radiate: " << f->message << '\n';
          return kExitFailure;
        }
        out << "polar-plot,,,,,,," << svg << '\n';
      }
      // The peak cell holds words as well as a number, such as "8.5 dBi at theta 0 phi 0", and the
      // edge level is empty. A program reading the table has to treat this row apart from the
      // planes.
      out << "far-field,,,," << GeneralText(radiate::DecibelsOf(p.peakDirectivity), 5) << " dBi at theta "
          << ShortNumberText(p.peakThetaDeg) << " phi " << ShortNumberText(p.peakPhiDeg) << ",,"
          << GeneralText(p.radiatedPowerW, 7) << ',' << file << '\n';
    }
    out.flush();
    // Tested after the flush, so a table that could not be delivered, on a full disk for instance,
    // gives status 1 even though the files were written.
    return out ? kExitSuccess : kExitFailure;
  });
}

}  // namespace tavora::cli
