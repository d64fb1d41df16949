#pragma once
// Picture1, the progress box: paints what the model's progress display has drawn.
//
// The drawing is kept in a backing image, as a picture box with persistent drawing keeps
// its picture: Redraw repaints the backing and then the widget at once, because the
// calculation holds the event loop while it reports (the window decides which reports).

#include <QColor>
#include <QFrame>
#include <QImage>
#include <optional>

#include "app/mainform.h"

namespace tavora::gui {

// The box's own background: the grey face of the window.
inline const QColor kProgressBackground{192, 192, 192};

// Paints box onto image (its whole area is the box's inner area): cleared to background;
// then, when something is drawn, the text centred from its measured size in the colour
// (x = 50 - width / 2 on a horizontal scale of 0 .. 100, y = (height - text height) / 2),
// and over it a filled bar from 0 to percent across the full height, drawn with the
// not-xor raster operation in the same colour: the text under the bar turns white and the
// bar over the background shows NOT(background XOR colour). A text wider than the box is
// shortened with an ellipsis to the box's width (ShownText); the tooltip has it whole.
void PaintProgress(QImage& image, const ProgressBox& box, const QFont& font, const QColor& background);
// The text as the box shows it in a width of pixels: whole when it fits, else its beginning
// and an ellipsis.
QString ShownText(const QString& text, const QFont& font, int width);

class ProgressBoxWidget : public QFrame {
  Q_OBJECT

 public:
  ProgressBoxWidget(const MainFormModel& model, QWidget* parent);

  // Paints the model's progress box into the backing and repaints the widget at once.
  void Redraw();
  const QImage& Backing() const { return backing_; }
  // How many times the widget has been painted on the screen.
  int PaintCount() const { return paintCount_; }

 signals:
  void doubleClicked();
  // After every Redraw, with the model's box as it was painted.
  void redrawn();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void PaintBacking();

  const MainFormModel& model_;
  QImage backing_;
  int paintCount_ = 0;
};

}  // namespace tavora::gui
