#pragma once
// The preview of a recorded run: one picture of its field, drawn with QPainter into a
// QImage, so that it needs no display (only a QGuiApplication, for the text).
//
// Layout, 3 x 2 panels under a title line with the mode, the frequency, the diameter, the
// run's phase and the unit-power check:
//   row 1: the real parts of the three electric-side maps, row 2: the two others and the
//   transverse electric field (Re EX, Re EY) as arrows over its magnitude |E_t|.
// Each map is a diverging colour scale, blue - white - red, symmetric about 0, with a scale
// bar giving its range; the guide's wall is drawn as a black circle of radius R around
// (Cx, Cy). Orientation, the same on every panel: the column i runs along x to the right,
// the row j along y upwards (j = 0 at the bottom), as the field's angle is counted from x
// towards y; the axes are labelled so.

#include <QImage>
#include <QSize>

#include <filesystem>
#include <memory>
#include <string>

#include "fieldview/fieldrecord.h"

class QGuiApplication;

namespace tavora {

inline constexpr QSize kPreviewSize{1200, 800};

// Draws the preview of a complete record at the given size (Format_RGB32).
QImage RenderFieldPreview(const FieldRunRecord& record, QSize size = kPreviewSize);

// The preview's file beside the field files: ote11.pfc -> ote11.png.
std::filesystem::path PreviewFilePath(const FieldRunRecord& record, const std::filesystem::path& workingDirectory);

// Encodes the image as PNG and writes it through a temporary file renamed when complete;
// on failure returns false with a message naming the file in error.
bool SavePng(const QImage& image, const std::filesystem::path& path, std::string& error);

// For a program without a window: the QGuiApplication that text drawing needs, on the
// "offscreen" platform unless the user has set QT_QPA_PLATFORM. Null when an application
// object already exists. Keep it alive while drawing.
std::unique_ptr<QGuiApplication> MakeOffscreenGuiApplication();

}  // namespace tavora
