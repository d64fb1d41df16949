#pragma once
// The look of Tavora's windows: the classic grey three-dimensional style of the desktop the
// program was designed on, and its Japanese proportional Gothic font.

#include <QColor>
#include <QFont>

class QApplication;

namespace tavora::gui {

// The window background and the face of every button, RGB(192, 192, 192).
inline const QColor kFaceGrey{192, 192, 192};

// The font family the window asks for. No font of that name exists on Linux; IPAPGothic,
// drawn to the same metrics, stands in for it through a font substitution.
inline constexpr const char* kWindowFontFamily = "MS PGothic";
inline constexpr const char* kStandInFontFamily = "IPAPGothic";
inline constexpr double kWindowFontPoints = 9.75;
// IPAPGothic's proportional Latin letters and digits run about a tenth wider than those of
// the font the window was laid out for, which would push the captions out of their places;
// the window font is drawn at nine tenths of its width to keep them inside.
inline constexpr int kWindowFontStretch = 90;

// The window font at the given size.
QFont WindowFont(double points = kWindowFontPoints);

// Sets up the application before any window is built: the font substitution, the classic
// style and its grey palette, and the program's resources.
void ApplyTavoraLook(QApplication& app);

// Makes the program's pictures and help pages available (they live in a static library,
// whose resources are registered on request). Safe to call more than once.
void LoadTavoraResources();

}  // namespace tavora::gui
