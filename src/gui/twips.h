#pragma once
// Places in the window are laid out in twips, 1/1440 inch. At 96 logical dots per inch 15
// twips make one device-independent pixel; Qt scales those pixels on high-density screens.

#include <QRect>

namespace tavora::gui {

inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// left, top, width and height in twips, as the window's layout gives them.
inline QRect TwipRect(int left, int top, int width, int height) { return {Px(left), Px(top), Px(width), Px(height)}; }

}  // namespace tavora::gui
