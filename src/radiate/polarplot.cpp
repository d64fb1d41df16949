/*
 * Draws a far-field pattern as one SVG string, built front to back so that later elements lie over
 * earlier ones: background, titles, rings, spokes, cuts and legend. Rings and curves share one
 * decibel scale tied to the pattern's peak. The cuts are chosen first, at most four, and each is
 * then drawn as one path, joined to its opposite cut when the pattern holds one. The points are
 * read cut by cut, thetaCount of them for each phi.
 */
#include "radiate/polarplot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/constants.h"
#include "common/numtext.h"

namespace tavora::radiate {
namespace {

// The half circle spans x from 60 to 540 and y from 90 to 330, which leaves room for the titles
// above and the legend below.
constexpr double kCx = 300, kCy = 330, kR = 240, kSpanDb = 40;
const char* const kColours[] = {"#1f4e9c", "#c0392b", "#2e8b57", "#8e44ad"};

std::string Fixed(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

// The cut of this phi (within 1e-9 degrees, modulo 360), or -1.
int CutOf(const FarFieldPattern& p, double phi) {
  for (int c = 0; c < p.phiCount; ++c) {
    const double d = std::fmod(std::fabs(p.points[static_cast<std::size_t>(c * p.thetaCount)].phiDeg - phi), 360.0);
    // The distance is taken the short way round the circle: a cut at 0 asked for as 359.9999999999
    // differs by about 1e-10 and matches.
    if (std::min(d, 360.0 - d) < 1e-9) return c;
  }
  return -1;
}

}  // namespace

std::string PolarPlotSvg(const FarFieldPattern& p) {
  const double peakDb = DecibelsOf(p.peakDirectivity);
  const auto radius = [&](double directivity) {
    const double db = DecibelsOf(directivity);
    // With a peak of 20 dBi, 0 dBi lands at 240 * 20 / 40 = 120, half way out. The clamp puts
    // anything at or below -20 dBi on the centre, so no radius turns negative.
    return kR * std::clamp((db - (peakDb - kSpanDb)) / kSpanDb, 0.0, 1.0);
  };
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"420\" viewBox=\"0 0 600 420\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"600\" height=\"420\" fill=\"white\"/>\n";
  svg += "<text x=\"300\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">Far field, " +
         std::string(ApertureModelName(p.model)) + "</text>\n";
  svg += "<text x=\"300\" y=\"44\" text-anchor=\"middle\">" + ShortNumberText(p.frequencyGhz) +
         " GHz; peak directivity " + Fixed(peakDb) + " dBi at theta " + ShortNumberText(p.peakThetaDeg) + " deg, phi " +
         ShortNumberText(p.peakPhiDeg) + " deg</text>\n";
  for (int ring = 0; ring <= 4; ++ring) {
    const double r = kR * (4 - ring) / 4.0;
    // The innermost ring has radius 0 and gets no arc, but its label, 40 dB below the peak, is
    // still written.
    if (r > 0) {
      svg += "<path d=\"M" + Fixed(kCx - r) + "," + Fixed(kCy) + " A" + Fixed(r) + "," + Fixed(r) + " 0 0 1 " +
             Fixed(kCx + r) + "," + Fixed(kCy) + "\" fill=\"none\" stroke=\"#bbb\"/>\n";
    }
    svg += "<text x=\"" + Fixed(kCx + 4) + "\" y=\"" + Fixed(kCy - r - 3) + "\" fill=\"#666\">" +
           Fixed(peakDb - 10.0 * ring) + " dBi</text>\n";
  }
  for (int theta = -90; theta <= 90; theta += 15) {
    const double a = theta * kFullPi / 180.0;
    // Theta is measured from the upward axis, so the sine goes to x; the cosine is subtracted
    // because y grows downward in SVG.
    svg += "<line x1=\"" + Fixed(kCx) + "\" y1=\"" + Fixed(kCy) + "\" x2=\"" + Fixed(kCx + kR * std::sin(a)) +
           "\" y2=\"" + Fixed(kCy - kR * std::cos(a)) + "\" stroke=\"#ddd\"/>\n";
    svg += "<text x=\"" + Fixed(kCx + (kR + 16) * std::sin(a)) + "\" y=\"" + Fixed(kCy - (kR + 16) * std::cos(a) + 4) +
           "\" text-anchor=\"middle\" fill=\"#666\">" + std::to_string(std::abs(theta)) + "&#176;</text>\n";
  }
  // The cuts: phi in [0, 180) with its opposite when held, at most four.
  std::vector<int> cuts;
  for (int c = 0; c < p.phiCount && cuts.size() < 4; ++c) {
    const double phi = p.points[static_cast<std::size_t>(c * p.thetaCount)].phiDeg;
    // The second fmod handles negative angles: -90 becomes 270, which is then skipped if a cut at
    // 90 is held.
    const double folded = std::fmod(std::fmod(phi, 360.0) + 360.0, 360.0);
    if (folded >= 180.0 && CutOf(p, folded - 180.0) >= 0) continue;  // drawn as the left half of its opposite
    // A full circle of cuts draws the four of 0, 45, 90 and 135 degrees when they are held.
    if (p.phiCount > 8 && std::fmod(folded, 45.0) > 1e-9) continue;
    cuts.push_back(c);
  }
  int legend = 0;
  for (const int c : cuts) {
    const double phi = p.points[static_cast<std::size_t>(c * p.thetaCount)].phiDeg;
    const int opposite = CutOf(p, phi + 180.0);
    std::string path;
    const auto add = [&](int cut, double side) {
      for (int t = 0; t < p.thetaCount; ++t) {
        const FarFieldPoint& q = p.points[static_cast<std::size_t>(cut * p.thetaCount + t)];
        const double a = side * q.thetaDeg * kFullPi / 180.0, r = radius(q.directivity);
        path += (path.empty() ? "M" : " L") + Fixed(kCx + r * std::sin(a)) + "," + Fixed(kCy - r * std::cos(a));
      }
    };
    if (opposite >= 0) {
      // Left half from 90 degrees in, then the right half out.
      std::string left;
      for (int t = p.thetaCount - 1; t >= 0; --t) {
        const FarFieldPoint& q = p.points[static_cast<std::size_t>(opposite * p.thetaCount + t)];
        const double a = -q.thetaDeg * kFullPi / 180.0, r = radius(q.directivity);
        left += (left.empty() ? "M" : " L") + Fixed(kCx + r * std::sin(a)) + "," + Fixed(kCy - r * std::cos(a));
      }
      // Starting from the left half makes add continue with " L" instead of a new "M", so both
      // halves form one unbroken curve.
      path = left;
    }
    add(c, 1.0);
    const char* colour = kColours[legend % 4];
    svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\"/>\n";
    const std::string label = "phi = " + ShortNumberText(phi) + " deg" +
                              (opposite >= 0 ? " (left: " + ShortNumberText(phi + 180.0) + " deg)" : std::string());
    // Legend entries fill two columns row by row: the fourth, index 3, has its swatch at x 330, y
    // 372.
    const std::string y = std::to_string(358 + 14 * (legend / 2));
    const std::string x = std::to_string(60 + 270 * (legend % 2));
    svg += "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"14\" height=\"4\" fill=\"" + colour + "\"/><text x=\"" +
           std::to_string(78 + 270 * (legend % 2)) + "\" y=\"" + std::to_string(364 + 14 * (legend / 2)) + "\">" +
           label + "</text>\n";
    ++legend;
  }
  svg +=
      "<text x=\"300\" y=\"408\" text-anchor=\"middle\" fill=\"#666\">directivity against theta (deg); "
      "rings every 10 dB</text>\n</svg>\n";
  return svg;
}

}  // namespace tavora::radiate
