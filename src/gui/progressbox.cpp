/*
 * Turns the model's progress state into pixels in two stages. PaintBacking renders the model's box
 * through PaintProgress into an image held by the widget, and paintEvent merely copies that image
 * inside the frame. Redraw and resizeEvent both go through PaintBacking, so a change in the model
 * shows only after one of them has run.
 */
#include "gui/progressbox.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tavora::gui {

namespace {

QColor ToQColor(Rgb c) { return {c.r, c.g, c.b}; }

}  // namespace

// Measures with the same non-antialiased font that PaintProgress draws with, so the shortened text
// fits the width it was cut for.
QString ShownText(const QString& text, const QFont& font, int width) {
  QFont plain(font);
  plain.setStyleStrategy(QFont::NoAntialias);
  return QFontMetrics(plain).elidedText(text, Qt::ElideRight, width);
}

void PaintProgress(QImage& image, const ProgressBox& box, const QFont& font, const QColor& background) {
  image.fill(background);
  if (!box.drawing) return;
  const ProgressBox::Drawing& d = *box.drawing;
  const QColor colour = ToQColor(d.colour);

  QPainter painter(&image);
  // Whole pixels only: the not-xor bar must meet exactly the pixels the text set.
  QFont plain(font);
  plain.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(plain);
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The painter works in logical units, so device pixels are divided by the ratio: 300 pixels at
  // 1.5 give a width of 200.
  const double width = image.width() / image.devicePixelRatio();
  const double height = image.height() / image.devicePixelRatio();
  const double unit = width / 100.0;  // one unit of the horizontal scale in pixels

  const QString text = ShownText(QString::fromStdString(d.text), font, static_cast<int>(width));
  if (!text.isEmpty()) {
    const QFontMetricsF metrics = painter.fontMetrics();
    const double textWidth = metrics.horizontalAdvance(text) / unit;  // in scale units
    const double textHeight = metrics.height();
    // With a width of 200, a text of 60 takes 30 units and starts at (50 - 15) * 2 = 70.
    const double x = std::max(0.0, 50.0 - textWidth / 2.0) * unit;
    const double y = (height - textHeight) / 2.0;
    painter.setPen(colour);
    painter.drawText(QPointF(std::round(x), std::round(y) + metrics.ascent()), text);
  }

  // The bar from 0 to percent, to the nearest whole pixel. A percent beyond 100 runs past
  // the edge, where the image ends it.
  const long right = std::lround(std::min(d.percent, 101.0) * unit);
  // At a width of 200, 50 percent gives 100 and 0.2 percent rounds to 0, which draws no bar.
  if (right > 0) {
    // Per channel, over a background of 192, a colour value of 0 gives 63 and 255 gives 192.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.fillRect(QRectF(0, 0, static_cast<double>(right), height), colour);
  }
}

ProgressBoxWidget::ProgressBoxWidget(const MainFormModel& model, QWidget* parent) : QFrame(parent), model_(model) {
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  // Qt no longer erases the widget before painting, so paintEvent must cover the whole inner area
  // itself, even without a backing.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressBoxWidget::PaintBacking() {
  const QSize inner = contentsRect().size();
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::lround(inner.width() * ratio)),
                     static_cast<int>(std::lround(inner.height() * ratio)));
  if (pixels.isEmpty()) {
    backing_ = QImage();
    return;
  }
  if (backing_.size() != pixels) {
    backing_ = QImage(pixels, QImage::Format_RGB32);
    backing_.setDevicePixelRatio(ratio);
  }
  const ProgressBox& box = model_.Progress();
  PaintProgress(backing_, box, font(), kProgressBackground);
  setToolTip(box.drawing ? QString::fromStdString(box.drawing->text) : QString());
}

void ProgressBoxWidget::Redraw() {
  PaintBacking();
  repaint();
  emit redrawn();
}

void ProgressBoxWidget::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);  // the sunken border
  QPainter painter(this);
  const QRect inner = contentsRect();
  if (!backing_.isNull()) {
    painter.drawImage(inner.topLeft(), backing_);
  } else {
    painter.fillRect(inner, kProgressBackground);
  }
  ++paintCount_;
}

void ProgressBoxWidget::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PaintBacking();
}

void ProgressBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}

}  // namespace tavora::gui
