#pragma once
// The preview of a recorded run: one picture of its field, drawn with QPainter into a
// QImage, so that it needs no display (only a QGuiApplication, for the text).
//
// Layout, 3 x 2 panels under a title with the mode, the frequency, the diameter and the
// run's phase, and a line with the unit-power check: the real parts of the five components
// in run order (EX EY HX / HY HZ for TE, EX EY EZ / HX HY for TM), then the transverse
// electric field (Re EX, Re EY) as arrows over its magnitude. A component whose real part
// is 0 everywhere (a longitudinal one at phase 0, in quadrature with the others) shows its
// imaginary part, and says so.
// Each map is a diverging colour scale, blue - white - red, symmetric about 0, with a scale
// bar giving its range; the guide's wall is drawn as a black circle of radius R around
// (Cx, Cy). Orientation, the same on every panel: the column i runs along x to the right,
// the row j along y upwards (j = 0 at the bottom), as the field's angle is counted from x
// towards y; the axes are labelled so.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fieldrecord/fieldrecord.h"

class QGuiApplication;

namespace tavora {

class FileSet;

inline constexpr QSize kPreviewSize{1200, 800};

// Draws the preview of a complete record at the given size (Format_RGB32). Each map's scale
// bar carries its unit: E in V/mm, H in A/mm, the r.m.s. amplitudes for 1 W.
QImage RenderFieldPreview(const FieldRunRecord& record, QSize size = kPreviewSize);
// The same, telling panelDone after each of the six panels how many are drawn (1 .. 6), and
// abandoning the picture (which comes back null) as soon after stop answers true as a panel
// ends. Any thread may draw: the picture is its own, and the record is only read.
inline constexpr int kPreviewPanels = 6;
struct PreviewSteps {
  std::function<void(int panels)> panelDone;
  std::function<bool()> stop;
};
QImage RenderFieldPreview(const FieldRunRecord& record, QSize size, const PreviewSteps& steps);

// Where a panel's map lies in a preview of this size, for a grid of side n: panel 0 .. 5,
// row by row (the components in run order, then the transverse field). The layout depends
// on the size and n only, so a window can find the grid point under the mouse.
struct PreviewMap {
  QRectF square;  // the map's pixels: the grid's cells, N across
  int n = 0;
  double CellPx() const { return square.width() / n; }
  // The pixel position of grid coordinates (x, y) in cells, point (i, j) at x = i, y = j:
  // the centre of its cell, y upwards.
  QPointF At(double x, double y) const {
    return {square.left() + (x + 0.5) * CellPx(), square.top() + ((n - 1 - y) + 0.5) * CellPx()};
  }
};
PreviewMap PreviewMapOf(QSize size, int n, int panel);

// The preview's file beside the field files: ote11.pfc -> ote11.png.
std::filesystem::path PreviewFilePath(const FieldRunRecord& record, const std::filesystem::path& workingDirectory);

// Encodes the image as PNG and writes it through a temporary file renamed when complete;
// on failure returns false with a message naming the file in error.
bool SavePng(const QImage& image, const std::filesystem::path& path, std::string& error);
// The same, staged in files for the caller to publish with the run's other files.
bool StagePng(const QImage& image, const std::filesystem::path& path, FileSet& files, std::string& error);

// For a program without a window: the QGuiApplication that text drawing needs, on the
// "offscreen" platform unless the user has set QT_QPA_PLATFORM. Null when an application
// object already exists. Keep it alive while drawing.
std::unique_ptr<QGuiApplication> MakeOffscreenGuiApplication();

}  // namespace tavora
