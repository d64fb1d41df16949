/*
 * Gives the application its fonts, colours, widget style and bundled resources. ApplyTavoraLook
 * does the setup for the whole application, drawing on the other functions here, and needs an
 * existing QApplication. WindowFont can also be called by single windows that want another size.
 */
#include "gui/look.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

// Outside any namespace, as the resource macro needs.
static void RegisterTavoraResources() { Q_INIT_RESOURCE(tavora); }

namespace tavora::gui {

// Sets a fractional point size, as the default of 9.75 needs; points must be above zero. A caller
// that wants letters of natural width has to reset the stretch itself.
QFont WindowFont(double points) {
  QFont font(QString::fromLatin1(kWindowFontFamily));
  font.setPointSizeF(points);
  font.setStretch(kWindowFontStretch);
  return font;
}

// The local static runs its initialiser on the first call only, so later calls register nothing
// again.
void LoadTavoraResources() {
  static const bool loaded = [] {
    RegisterTavoraResources();
    return true;
  }();
  (void)loaded;
}

namespace {

// The classic palette: grey faces, white boxes, a black shadow and navy selection.
QPalette ClassicPalette() {
  QPalette p;
  const QColor black(0, 0, 0), white(255, 255, 255), dark(128, 128, 128);
  p.setColor(QPalette::Window, kFaceGrey);
  p.setColor(QPalette::WindowText, black);
  p.setColor(QPalette::Base, white);
  p.setColor(QPalette::AlternateBase, QColor(224, 224, 224));
  p.setColor(QPalette::Text, black);
  p.setColor(QPalette::Button, kFaceGrey);
  p.setColor(QPalette::ButtonText, black);
  p.setColor(QPalette::BrightText, white);
  p.setColor(QPalette::Light, white);
  p.setColor(QPalette::Midlight, QColor(223, 223, 223));
  p.setColor(QPalette::Mid, QColor(160, 160, 160));
  p.setColor(QPalette::Dark, dark);
  p.setColor(QPalette::Shadow, black);
  p.setColor(QPalette::Highlight, QColor(0, 0, 128));
  p.setColor(QPalette::HighlightedText, white);
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  p.setColor(QPalette::ToolTipText, black);
  p.setColor(QPalette::PlaceholderText, dark);
  p.setColor(QPalette::Link, QColor(0, 0, 192));
  // Must come after the colours above: setColor without a group writes the disabled group too, and
  // would turn this grey text black again.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, dark);
  }
  return p;
}

}  // namespace

void ApplyTavoraLook(QApplication& app) {
  LoadTavoraResources();
  QFont::insertSubstitution(QString::fromLatin1(kWindowFontFamily), QString::fromLatin1(kStandInFontFamily));
  // create returns null for a style it does not know; the current style then stays. The
  // application takes ownership of the one it is given.
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) app.setStyle(classic);
  app.setPalette(ClassicPalette());
  app.setFont(WindowFont());
}

}  // namespace tavora::gui
