#include "preview/fieldpreview.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/atomicfile.h"
#include "common/numtext.h"
#include "fieldrecord/unitpower.h"

namespace tavora {
namespace {

// The diverging scale: blue for negative, white for 0, red for positive values, from
// t = -1 .. 1.
QRgb Diverging(double t) {
  struct Stop {
    double at;
    int r, g, b;
  };
  static constexpr Stop kStops[] = {{-1.0, 5, 48, 97},    {-0.6, 33, 102, 172},  {-0.25, 146, 197, 222},
                                    {0.0, 255, 255, 255}, {0.25, 244, 165, 130}, {0.6, 178, 24, 43},
                                    {1.0, 103, 0, 31}};
  t = std::clamp(t, -1.0, 1.0);
  std::size_t k = 1;
  while (k + 1 < std::size(kStops) && t > kStops[k].at) ++k;
  const Stop& a = kStops[k - 1];
  const Stop& b = kStops[k];
  const double w = (t - a.at) / (b.at - a.at);
  const auto mix = [w](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * w)); };
  return qRgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

// The magnitude scale under the arrows: white for 0 to a dark amber, t = 0 .. 1.
QRgb Sequential(double t) {
  t = std::clamp(t, 0.0, 1.0);
  const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return qRgb(mix(255, 230), mix(255, 140), mix(255, 20));
}

// A number for a scale label: 3 significant digits.
QString Label(double v) { return QString::fromStdString(GeneralText(v, 3)); }

using MapGeometry = PreviewMap;

// The sizes of the picture's parts, from its height alone, so that the layout does not
// depend on the fonts found.
struct Metrics {
  int fontPx, titlePx;
  double top;  // the title band
  explicit Metrics(QSize size)
      : fontPx(std::max(9, size.height() / 62)),
        titlePx(fontPx * 3 / 2),
        top(std::round(8 + 1.4 * titlePx + 4 + 1.4 * fontPx + 8)) {}
};

// The values as an N x N image (pixel (i, N - 1 - j) for point (i, j)), then scaled to the
// square: averaged over the cells that meet in a pixel when the grid is finer than the
// pixels, blocks of one colour when it is coarser.
// Stopped, it draws nothing.
using Stop = std::function<bool()>;
bool Stopped(const Stop& stop) { return stop && stop(); }

void DrawValues(QPainter& p, const MapGeometry& map, const std::vector<double>& values, QRgb (*colour)(double),
                double scale, const Stop& stop) {
  const int n = map.n;
  QImage cells(n, n, QImage::Format_RGB32);
  for (int j = 0; j < n; ++j) {
    if (j % 256 == 0 && Stopped(stop)) return;
    auto* line = reinterpret_cast<QRgb*>(cells.scanLine(n - 1 - j));
    for (int i = 0; i < n; ++i) {
      const double v = values[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)];
      line[i] = colour(scale > 0 ? v / scale : 0.0);
    }
  }
  const QSize target = map.square.size().toSize();
  const Qt::TransformationMode mode = n > target.width() ? Qt::SmoothTransformation : Qt::FastTransformation;
  p.drawImage(map.square.topLeft(), cells.scaled(target, Qt::IgnoreAspectRatio, mode));
}

void DrawWall(QPainter& p, const MapGeometry& map, const FieldRunInputs& in) {
  p.save();
  p.setClipRect(map.square);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(0, 0, 0), 1.5));
  p.setBrush(Qt::NoBrush);
  const double r = in.radius * map.CellPx();
  p.drawEllipse(map.At(in.centerX, in.centerY), r, r);
  p.restore();
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.drawRect(map.square);
}

// The scale bar beside a map: its colours from the lowest value at the bottom to the
// highest at the top, with the values written beside it.
void DrawScaleBar(QPainter& p, const QRectF& bar, QRgb (*colour)(double), double low, double high, double scale,
                  const QString& unit) {
  const int h = static_cast<int>(bar.height());
  for (int y = 0; y < h; ++y) {
    const double v = high - (high - low) * (y + 0.5) / h;
    p.fillRect(QRectF(bar.left(), bar.top() + y, bar.width(), 1.0), QColor(colour(scale > 0 ? v / scale : 0.0)));
  }
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.drawRect(bar);
  p.setPen(Qt::black);
  const QFontMetrics fm = p.fontMetrics();
  const double x = bar.right() + 4;
  p.drawText(QPointF(x, bar.top() + fm.ascent() / 2.0), Label(high));
  p.drawText(QPointF(x, bar.center().y() + fm.ascent() / 2.0 - 2), Label((low + high) / 2));
  p.drawText(QPointF(x, bar.bottom() + fm.ascent() / 2.0 - 2), Label(low));
  // The unit over the bar: the maps are r.m.s. amplitudes for 1 W carried by the mode.
  p.drawText(QPointF(bar.left(), bar.top() - fm.descent() - 5), unit);
}

// E in V/mm (= kV/m), H in A/mm (= kA/m).
QString UnitOf(Component component) {
  return ComponentCode(component).substr(0, 1) == "E" ? QStringLiteral("V/mm") : QStringLiteral("A/mm");
}

// The axes: i along x to the right, j along y upwards, each with its first and last index.
void DrawAxes(QPainter& p, const MapGeometry& map) {
  p.setPen(QColor(60, 60, 60));
  const QFontMetrics fm = p.fontMetrics();
  const QRectF& sq = map.square;
  const double below = sq.bottom() + fm.ascent() + 3;
  const QString x = QStringLiteral("i = x \u2192");
  p.drawText(QPointF(sq.center().x() - fm.horizontalAdvance(x) / 2.0, below), x);
  const QString last = QString::number(map.n - 1);
  p.drawText(QPointF(sq.left(), below), QStringLiteral("0"));
  p.drawText(QPointF(sq.right() - fm.horizontalAdvance(last), below), last);
  // Along the left edge, read from the bottom up.
  p.save();
  p.translate(sq.left() - 4, sq.bottom());
  p.rotate(-90);
  const QString y = QStringLiteral("j = y \u2192");
  p.drawText(QPointF(sq.height() / 2 - fm.horizontalAdvance(y) / 2.0, -fm.descent()), y);
  p.drawText(QPointF(0, -fm.descent()), QStringLiteral("0"));
  p.drawText(QPointF(sq.height() - fm.horizontalAdvance(last), -fm.descent()), last);
  p.restore();
}

struct Panel {
  MapGeometry map;
  QRectF bar;
};

Panel LayOut(QSize size, int n, int k) {
  const Metrics metrics(size);
  const double f = metrics.fontPx;
  const double panelW = size.width() / 3.0;
  const double panelH = (size.height() - metrics.top) / 2.0;
  const QRectF area(static_cast<double>(k % 3) * panelW, metrics.top + static_cast<double>(k / 3) * panelH, panelW,
                    panelH);
  const double titleH = 2 * f, axisH = 1.8 * f, barW = 14, barGap = 10, labelsW = 5.2 * f, leftW = 1.8 * f;
  const double side =
      std::max(10.0, std::min(area.height() - titleH - axisH - 6, area.width() - leftW - barGap - barW - labelsW));
  const double left = area.left() + leftW + (area.width() - leftW - side - barGap - barW - labelsW) / 2;
  Panel panel;
  panel.map.square = QRectF(std::round(left), std::round(area.top() + titleH), std::round(side), std::round(side));
  panel.map.n = n;
  panel.bar = QRectF(panel.map.square.right() + barGap, panel.map.square.top(), barW, panel.map.square.height());
  return panel;
}

void DrawPanelTitle(QPainter& p, const Panel& panel, const QString& title) {
  QFont bold = p.font();
  bold.setBold(true);
  p.save();
  p.setFont(bold);
  p.setPen(Qt::black);
  const QFontMetrics fm(bold);
  p.drawText(QPointF(panel.map.square.left(), panel.map.square.top() - fm.descent() - 5), title);
  p.restore();
}

void DrawComponent(QPainter& p, const Panel& panel, const FieldRunRecord& record, const FieldComponentGrid& grid,
                   const Stop& stop) {
  const std::size_t count = grid.values.size();
  std::vector<double> values(count);
  double largest = 0;
  for (std::size_t k = 0; k < count; ++k) {
    values[k] = grid.values[k].real();
    largest = std::max(largest, std::fabs(values[k]));
  }
  QString part = QStringLiteral("Re ");
  if (largest == 0) {
    // A longitudinal component is in quadrature with the transverse ones: at phase 0 its
    // real part is 0 everywhere, and its imaginary part is what there is to see.
    double imagLargest = 0;
    for (std::size_t k = 0; k < count; ++k)
      imagLargest = std::max(imagLargest, std::fabs(double{grid.values[k].imag()}));
    if (imagLargest > 0) {
      for (std::size_t k = 0; k < count; ++k) values[k] = grid.values[k].imag();
      largest = imagLargest;
      part = QStringLiteral("Im ");
    }
  }
  const QString code = QString::fromLatin1(ComponentCode(grid.component).data(),
                                           static_cast<qsizetype>(ComponentCode(grid.component).size()));
  QString title = part + code;
  if (part.startsWith(QLatin1String("Im"))) title += QStringLiteral("  (Re ") + code + QStringLiteral(" = 0 here)");
  DrawPanelTitle(p, panel, title);
  DrawValues(p, panel.map, values, Diverging, largest, stop);
  DrawWall(p, panel.map, record.inputs);
  DrawAxes(p, panel.map);
  DrawScaleBar(p, panel.bar, Diverging, -largest, largest, largest, UnitOf(grid.component));
}

void DrawArrowHead(QPainter& p, QPointF from, QPointF to, double size) {
  const double dx = to.x() - from.x(), dy = to.y() - from.y();
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length < 1e-9) return;
  const double ux = dx / length, uy = dy / length;
  const double head = std::min(size, length * 0.5);
  QPainterPath path;
  path.moveTo(to);
  path.lineTo(to.x() - head * ux + head * 0.5 * uy, to.y() - head * uy - head * 0.5 * ux);
  path.lineTo(to.x() - head * ux - head * 0.5 * uy, to.y() - head * uy + head * 0.5 * ux);
  path.closeSubpath();
  p.fillPath(path, p.pen().color());
}

// The transverse electric field at the run's phase: (Re EX, Re EY) as arrows, over its
// magnitude.
void DrawTransverse(QPainter& p, const Panel& panel, const FieldRunRecord& record, const Stop& stop) {
  const FieldComponentGrid* ex = record.Find(Component::EX);
  const FieldComponentGrid* ey = record.Find(Component::EY);
  if (!ex || !ey) return;
  const int n = record.size;
  const std::size_t count = ex->values.size();
  std::vector<double> magnitude(count);
  double largest = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double x = ex->values[k].real(), y = ey->values[k].real();
    magnitude[k] = std::sqrt(x * x + y * y);
    largest = std::max(largest, magnitude[k]);
  }
  DrawPanelTitle(p, panel, QStringLiteral("E transverse (Re EX, Re EY) over its size"));
  DrawValues(p, panel.map, magnitude, Sequential, largest, stop);

  // Arrows on a coarse lattice of grid points, longest where the field is largest.
  const int across = std::min(n, 15);
  const double step = static_cast<double>(n - 1) / std::max(1, across - 1);
  const double spacingPx = step * panel.map.CellPx();
  p.save();
  p.setClipRect(panel.map.square);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(20, 20, 20), 1.4));
  for (int a = 0; a < across; ++a) {
    for (int b = 0; b < across; ++b) {
      const int i = std::clamp(static_cast<int>(std::lround(a * step)), 0, n - 1);
      const int j = std::clamp(static_cast<int>(std::lround(b * step)), 0, n - 1);
      const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j);
      if (largest <= 0 || magnitude[k] < 0.03 * largest) continue;
      const double length = 0.9 * spacingPx * magnitude[k] / largest;
      const double ux = ex->values[k].real() / magnitude[k], uy = ey->values[k].real() / magnitude[k];
      const QPointF centre = panel.map.At(i, j);
      // y grows upwards on the map, downwards in the picture.
      const QPointF half(0.5 * length * ux, -0.5 * length * uy);
      p.drawLine(centre - half, centre + half);
      DrawArrowHead(p, centre - half, centre + half, std::max(4.0, 0.35 * spacingPx));
    }
  }
  p.restore();
  DrawWall(p, panel.map, record.inputs);
  DrawAxes(p, panel.map);
  DrawScaleBar(p, panel.bar, Sequential, 0, largest, largest, QStringLiteral("V/mm"));
}

QString Number(double v) { return QString::fromStdString(GeneralText(v, 6)); }

}  // namespace

QImage RenderFieldPreview(const FieldRunRecord& record, QSize size) {
  return RenderFieldPreview(record, size, PreviewSteps{});
}

QImage RenderFieldPreview(const FieldRunRecord& record, QSize size, const PreviewSteps& steps) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (record.size < 1) return image;
  const Metrics metrics(size);
  QPainter p(&image);
  QFont font = p.font();
  font.setPixelSize(metrics.fontPx);
  p.setFont(font);

  const FieldRunInputs& in = record.inputs;
  const UnitPowerCheck power = CheckUnitPower(record);
  const QString family =
      QString::fromStdString(in.polarization.substr(in.polarization.size() >= 2 ? in.polarization.size() - 2 : 0));
  QFont titleFont = font;
  titleFont.setPixelSize(metrics.titlePx);
  titleFont.setBold(true);
  p.setFont(titleFont);
  p.setPen(Qt::black);
  const QString title = QString::fromStdString(record.ModeName()) + QStringLiteral("  (") + family +
                        QStringLiteral(" m = ") + Number(in.m) + QStringLiteral(", n = ") + Number(in.n) +
                        QStringLiteral(")    f = ") + Number(in.frequencyGHz) + QStringLiteral(" GHz    D = ") +
                        Number(in.diameterMm) + QStringLiteral(" mm    phase ") +
                        Number(std::round(record.PhaseDegrees() * 100) / 100) + QStringLiteral("\u00B0");
  p.drawText(QPointF(16, 8 + QFontMetrics(titleFont).ascent()), title);
  p.setFont(font);
  const QFontMetrics fm(font);
  const QString subtitle = QString::fromStdString(power.text) + QStringLiteral("    grid ") +
                           QString::number(record.size) + QStringLiteral(" x ") + QString::number(record.size) +
                           QStringLiteral(", cell ") + Number(record.CellMm()) +
                           QStringLiteral(" mm;  x = column i to the right, y = row j upwards");
  p.setPen(power.ok ? QColor(0, 0, 0) : QColor(192, 0, 0));
  p.drawText(QPointF(16, std::round(8 + 1.4 * metrics.titlePx + 4) + fm.ascent()), subtitle);

  for (int k = 0; k < 6; ++k) {
    const Panel panel = LayOut(size, record.size, k);
    if (k < 5 && static_cast<std::size_t>(k) < record.components.size()) {
      DrawComponent(p, panel, record, record.components[static_cast<std::size_t>(k)], steps.stop);
    } else if (k == 5) {
      DrawTransverse(p, panel, record, steps.stop);
    }
    if (Stopped(steps.stop)) return {};
    if (steps.panelDone) steps.panelDone(k + 1);
  }
  return image;
}

PreviewMap PreviewMapOf(QSize size, int n, int panel) { return LayOut(size, n, panel).map; }

std::filesystem::path PreviewFilePath(const FieldRunRecord& record, const std::filesystem::path& workingDirectory) {
  return RunFilePath(record.inputs.fileNameText, "png", workingDirectory);
}

namespace {

bool EncodePng(const QImage& image, const std::filesystem::path& path, QByteArray& bytes, std::string& error) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (image.save(&buffer, "PNG")) return true;
  error = "Cannot encode the preview of " + path.string() + " as PNG";
  return false;
}

}  // namespace

bool SavePng(const QImage& image, const std::filesystem::path& path, std::string& error) {
  QByteArray bytes;
  return EncodePng(image, path, bytes, error) &&
         WriteFileAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

bool StagePng(const QImage& image, const std::filesystem::path& path, FileSet& files, std::string& error) {
  QByteArray bytes;
  if (!EncodePng(image, path, bytes, error)) return false;
  AtomicFile* file = files.Add(path, error);
  if (file == nullptr) return false;
  if (file->Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) && file->Finish()) {
    return true;
  }
  error = file->Error();
  return false;
}

namespace {

QtMessageHandler previousHandler = nullptr;

// Without a desktop session the platform warns that it has no runtime folder, which a
// command-line tool drawing pictures does not need: that one message is dropped.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

std::unique_ptr<QGuiApplication> MakeOffscreenGuiApplication() {
  if (QCoreApplication::instance()) return nullptr;
  // No display is needed to draw into an image; a platform the user chose is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!previousHandler) previousHandler = qInstallMessageHandler(QuietHandler);
  static int argc = 1;
  static char name[] = "tavora-calc";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  // Qt takes the C locale from the environment; numbers must read the same everywhere.
  std::setlocale(LC_NUMERIC, "C");
  return app;
}

}  // namespace tavora
