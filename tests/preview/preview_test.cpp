// The preview picture: its size, where the maps lie, which way they face, and the wall.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "preview/fieldpreview.h"

namespace tavora {
namespace {

// Text drawing needs an application object for the whole test run.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = MakeOffscreenGuiApplication(); }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};
::testing::Environment* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

constexpr int kN = 64;
constexpr double kCentre = 31.5, kRadius = 30;

// A made-up TE run whose maps are easy to tell apart: inside the guide EX is +1 on the
// left (i < 32) and -1 on the right, EY is +1 in the upper half (j >= 32) and -1 below;
// outside it every value is 0.
FieldRunRecord Halves() {
  FieldRunRecord r;
  r.inputs.polarization = "OTE";
  r.inputs.m = 1;
  r.inputs.n = 1;
  r.inputs.u = 1.84118378134066;
  r.inputs.diameterMm = 30;
  r.inputs.frequencyGHz = 10;
  r.inputs.radius = kRadius;
  r.inputs.centerX = r.inputs.centerY = kCentre;
  r.inputs.screenSize = kN;
  r.inputs.phaseCos = 1;
  r.inputs.fileNameText = "ote11.pfc";
  r.size = kN;
  for (Component c : {Component::EX, Component::EY, Component::HX, Component::HY, Component::HZ}) {
    FieldComponentGrid grid{c, FieldValues(kN * kN, std::complex<float>{})};  // zero where not set
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j) {
        const double dx = i - kCentre, dy = j - kCentre;
        if (std::sqrt(dx * dx + dy * dy) > kRadius) continue;
        const float left = i < 32 ? 1.0f : -1.0f, up = j >= 32 ? 1.0f : -1.0f;
        grid.values[static_cast<std::size_t>(i * kN + j)] = c == Component::EX ? left : c == Component::EY ? up : 0.5f;
      }
    }
    r.components.push_back(std::move(grid));
  }
  return r;
}

bool Red(QRgb c) { return qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60; }
bool Blue(QRgb c) { return qBlue(c) > qRed(c) + 60; }
bool White(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }

QRgb Pixel(const QImage& image, QPointF at) { return image.pixel(at.toPoint()); }

// How near to black the blackest pixel within two pixels of a point is: its brightest
// channel (the darkest blue of the scale keeps its blue above 90).
int Darkest(const QImage& image, QPointF at) {
  int darkest = 255;
  for (int dx = -2; dx <= 2; ++dx) {
    for (int dy = -2; dy <= 2; ++dy) {
      const QRgb c = image.pixel(at.toPoint() + QPoint(dx, dy));
      darkest = std::min(darkest, std::max({qRed(c), qGreen(c), qBlue(c)}));
    }
  }
  return darkest;
}

TEST(FieldPreview, MapsFaceTheirWayWithTheWallAroundThem) {
  const FieldRunRecord record = Halves();
  const QImage image = RenderFieldPreview(record);
  ASSERT_EQ(image.size(), QSize(1200, 800));

  // EX: red on the left, blue on the right; white outside the guide.
  const PreviewMap ex = PreviewMapOf(image.size(), kN, 0);
  EXPECT_GT(ex.square.width(), 200);
  EXPECT_TRUE(QRectF(0, 0, 400, 420).contains(ex.square)) << "first panel, top left";
  EXPECT_TRUE(Red(Pixel(image, ex.At(10, kCentre))));
  EXPECT_TRUE(Blue(Pixel(image, ex.At(53, kCentre))));
  EXPECT_TRUE(White(Pixel(image, ex.At(2, 2))));
  // EY: red above (j large), blue below: y grows upwards.
  const PreviewMap ey = PreviewMapOf(image.size(), kN, 1);
  EXPECT_GT(ey.square.left(), ex.square.right());
  EXPECT_TRUE(Red(Pixel(image, ey.At(kCentre, 53))));
  EXPECT_TRUE(Blue(Pixel(image, ey.At(kCentre, 10))));

  // The wall on every map: dark on the circle, not just inside it.
  for (int panel = 0; panel < 6; ++panel) {
    const PreviewMap map = PreviewMapOf(image.size(), kN, panel);
    for (int k = 0; k < 12; ++k) {
      const double a = k * 3.14159265358979 / 6 + 0.2;
      const QPointF on = map.At(kCentre + kRadius * std::cos(a), kCentre + kRadius * std::sin(a));
      EXPECT_LT(Darkest(image, on), 80) << "panel " << panel << " angle " << a;
    }
    const QPointF inside = map.At(kCentre + 0.8 * kRadius * std::cos(0.3), kCentre + 0.8 * kRadius * std::sin(0.3));
    if (panel >= 2 && panel <= 4) {  // HX, HY, HZ: their largest value everywhere inside, red
      EXPECT_TRUE(Red(Pixel(image, inside))) << "panel " << panel;
    }
  }
  // The transverse field's magnitude: coloured inside the guide, white outside.
  const PreviewMap et = PreviewMapOf(image.size(), kN, 5);
  EXPECT_GT(et.square.top(), ex.square.bottom());
  EXPECT_FALSE(White(Pixel(image, et.At(20, 40))));
  EXPECT_TRUE(White(Pixel(image, et.At(1, 62))));
}

TEST(FieldPreview, AnySizeAndAnyGrid) {
  FieldRunRecord record = Halves();
  const QImage small = RenderFieldPreview(record, QSize(600, 400));
  EXPECT_EQ(small.size(), QSize(600, 400));
  const PreviewMap map = PreviewMapOf(small.size(), kN, 4);
  EXPECT_TRUE(QRectF(0, 0, 600, 400).contains(map.square));
  EXPECT_NEAR(map.CellPx() * kN, map.square.width(), 1e-9);
  // A record with no values draws a blank picture rather than failing.
  EXPECT_EQ(RenderFieldPreview(FieldRunRecord{}).pixel(300, 300), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace tavora
