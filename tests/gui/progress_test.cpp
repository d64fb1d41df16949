// The calculation from the window and what the progress box shows of it.
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <chrono>
#include <cmath>
#include <functional>

#include "fieldrecord/unitpower.h"
#include "gui/progressbox.h"
#include "gui/window_session.h"

using namespace tavora::testing;

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitWindowTests(); }

  void calculationWritesFiveFilesAndPaintsProgress();
  void cutOffModeIsReportedInRed();
  void progressPaintingUsesTheNotXorPen();
  void doubleClickOnProgressEndsTheProgram();
  void unitPowerCheckFollowsTheRun();
  void aRunAnswersOnlyWhatEndsIt();
};

// What the progress box showed on the screen, one entry per paint: its text, or "<clear>".
struct PaintLog {
  explicit PaintLog(const Session& s) {
    QObject::connect(s.window.Picture(), &gui::ProgressBoxWidget::redrawn, s.window.Picture(), [this, &s] {
      const auto& d = s.model.Progress().drawing;
      texts << (d ? QString::fromStdString(d->text) : QStringLiteral("<clear>"));
    });
  }
  QStringList texts;
};

void WindowTest::calculationWritesFiveFilesAndPaintsProgress() {
  const auto reports = [](std::initializer_list<int> percents) {
    QStringList texts;
    for (const char* code : {"EX", "EY", "HX", "HY", "HZ"}) {
      for (int p : percents) texts << QStringLiteral("OTE%1 %2%").arg(QLatin1String(code)).arg(p);
      texts << QStringLiteral("<clear>");
    }
    return texts;
  };
  struct Case {
    std::chrono::nanoseconds interval;
    QStringList painted;  // before the power report
  };
  // Painted at every report with no least interval between paints; with one longer than the
  // run, only each generator's last column and the clear after it.
  const Case cases[] = {
      {std::chrono::nanoseconds(0), reports({0, 7, 13, 20, 27, 33, 40, 47, 53, 60, 67, 73, 80, 87, 93, 100})},
      {std::chrono::hours(1), reports({100})},
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    FillTe11(s);
    s.window.SetPaintInterval(c.interval);
    PaintLog log(s);
    QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
    QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), QStringLiteral("ote11test.pfc"));
    QCOMPARE(log.texts.size(), c.painted.size() + 1);
    QCOMPARE(log.texts.mid(0, c.painted.size()), c.painted);
    QVERIFY2(log.texts.back().startsWith(QLatin1String("Unit power: ")), qPrintable(log.texts.back()));
  }

  Session s;
  QVERIFY(s.Ready());
  FillTe11(s);
  QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
  // Five files, each a header, 16 x 16 lines and a trailer.
  QStringList written = QDir(s.dir.path()).entryList(QDir::Files, QDir::Name);
  QStringList expected = kTeFiles;
  expected.sort();
  QCOMPARE(written, expected);
  for (const QString& f : kTeFiles) {
    const QByteArray content = ReadAll(s.dir.filePath(f));
    QVERIFY2(content.startsWith("16,16\r\n"), qPrintable(f));
    QCOMPARE(content.count("\r\n"), qsizetype{16 * 16 + 2});
  }
  // The last generator left the box blank, and the window then reports the unit-power check
  // there, as a text without a bar, painted.
  QVERIFY(s.model.Progress().drawing);
  QVERIFY(s.model.Progress().drawing->text.starts_with("Unit power: "));
  QCOMPARE(s.model.Progress().drawing->percent, 0.0);
  QCOMPARE(s.window.Picture()->toolTip(), QString::fromStdString(s.model.Progress().drawing->text));

  // The same inputs given to a model without a window give the same files.
  QTemporaryDir plainDir;
  MainFormModel plain;
  plain.SetWorkingDirectory(plainDir.path().toStdString());
  plain.PickPolarization(0);
  for (const auto& [c, text] : ModeBoxes{}.Texts()) plain.SetText(c, text);
  plain.RunCalculation();
  for (const QString& f : kTeFiles) QCOMPARE(ReadAll(s.dir.filePath(f)), ReadAll(plainDir.filePath(f)));
}

void WindowTest::cutOffModeIsReportedInRed() {
  Session s;
  QVERIFY(s.Ready());
  FillTe11(s, "5");
  s.window.SetPaintInterval(std::chrono::hours(1));  // the report is the run's last: painted as it ends
  QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
  QCOMPARE(s.Label(Control::lblWGwavelength)->text(), QStringLiteral("Evanecent Wave"));
  QVERIFY(QDir(s.dir.path()).entryList(QDir::Files).isEmpty());
  // Red text, no bar.
  const QImage& backing = s.window.Picture()->Backing();
  int red = 0;
  for (int y = 0; y < backing.height(); ++y) {
    for (int x = 0; x < backing.width(); ++x) {
      const QRgb p = backing.pixel(x, y) & 0xFFFFFF;
      if (p == 0xFF0000)
        ++red;
      else
        QCOMPARE(p, Rgb(gui::kProgressBackground));
    }
  }
  QVERIFY(red > 20);
}

void WindowTest::progressPaintingUsesTheNotXorPen() {
  Session s;
  QVERIFY(s.Ready());
  tavora::ParameterSet& p = s.model.Params();
  p.Cutoff = 2.0;  // a mode that travels: the percent text
  p.FreeSpaceWavelength = 1.0;
  p.Polarization = std::string("OTE");
  p.ComponentName = std::string("EX");
  const QColor magenta(255, 0, 255);
  s.model.SetProgressColour({255, 0, 255});
  s.window.SetPaintInterval(std::chrono::nanoseconds(0));  // every report painted

  const QRgb bg = Rgb(gui::kProgressBackground), ink = Rgb(magenta);
  const auto paintedAt = [&](double percent) {
    s.model.ShowProgress(percent);
    return s.window.Picture()->Backing().copy();
  };
  // Where a text alone puts its pixels: the same painting with no bar.
  const auto textAlone = [&](const char* text, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    tavora::ProgressBox box;
    box.drawing = tavora::ProgressBox::Drawing{text, 0.0, {255, 0, 255}};
    gui::PaintProgress(image, box, s.window.Picture()->font(), gui::kProgressBackground);
    return image;
  };

  struct Case {
    double percent;
    const char* text;
  };
  int previousLeft = -1;
  for (const Case& c : {Case{0, "OTEEX 0%"}, Case{50, "OTEEX 50%"}, Case{100, "OTEEX 100%"}}) {
    const QImage painted = paintedAt(c.percent);
    QCOMPARE(s.model.Progress().drawing->text, std::string(c.text));
    const int width = painted.width(), height = painted.height();
    QCOMPARE(QSize(width, height), QSize(401, 17));  // the inner area of the sunken box
    const QImage text = textAlone(c.text, painted.size());

    // The text is centred from its measured size; a longer one starts further left.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const QRgb px = text.pixel(x, y) & 0xFFFFFF;
        if (px == ink) {
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        } else {
          QCOMPARE(px, bg);
        }
      }
    }
    QVERIFY(right > left && top >= 0 && bottom < height);
    QVERIFY2(std::abs((left + right + 1) / 2.0 - width / 2.0) <= 2.0,
             qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
    QVERIFY(std::abs((top + bottom + 1) / 2.0 - height / 2.0) <= 3.0);
    if (previousLeft >= 0) QVERIFY(left < previousLeft);
    previousLeft = left;

    // White text under the bar, NOT(background XOR colour) for the bar over the
    // background, the text in its colour and the background beyond the bar.
    const long barEnd = std::lround(width * c.percent / 100);  // to the nearest whole pixel
    int whiteText = 0, inkText = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool isText = (text.pixel(x, y) & 0xFFFFFF) == ink;
        const bool underBar = x < barEnd;
        const QRgb want = underBar ? (isText ? 0xFFFFFF : NotXor(bg, ink)) : (isText ? ink : bg);
        const QRgb got = painted.pixel(x, y) & 0xFFFFFF;
        if (got != want) {
          QFAIL(qPrintable(QStringLiteral("%1: pixel %2,%3 is %4, not %5")
                               .arg(QString::fromLatin1(c.text))
                               .arg(x)
                               .arg(y)
                               .arg(got, 6, 16)
                               .arg(want, 6, 16)));
        }
        whiteText += underBar && isText;
        inkText += !underBar && isText;
      }
    }
    if (c.percent == 50) QVERIFY(whiteText > 0 && inkText > 0);  // the bar ends inside the text
  }
  QCOMPARE(NotXor(bg, ink), QRgb(0xC03FC0));
  const QImage half = paintedAt(50);
  const int width = half.width(), height = half.height();

  // What the screen shows is the backing, inside the sunken border.
  s.model.ShowProgress(50);
  const QImage screen = s.window.Picture()->grab().toImage();
  const QRect inner = s.window.Picture()->contentsRect();
  QCOMPARE(screen.copy(inner).convertToFormat(QImage::Format_RGB32), half.convertToFormat(QImage::Format_RGB32));

  // A clear leaves the background only.
  s.model.ClearProgress();
  const QImage cleared = s.window.Picture()->Backing();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) QCOMPARE(cleared.pixel(x, y) & 0xFFFFFF, bg);
  }
}

void WindowTest::doubleClickOnProgressEndsTheProgram() {
  Session s;
  QVERIFY(s.Ready());
  QTest::mouseDClick(s.window.Picture(), Qt::LeftButton);
  QCOMPARE(s.shell.quit, 1);
  // Closing the window ends it too.
  s.window.close();
  QCOMPARE(s.shell.quit, 2);
}

void WindowTest::unitPowerCheckFollowsTheRun() {
  struct Case {
    const char* grid;
    const char* radius;
    const char* centre;
    bool ok;
    bool shortened;  // wider than the box: its beginning and an ellipsis
    const char* report;
  };
  // TE11 in 20 mm at 10 GHz: well sampled on 32 points; the guide off the screen loses power,
  // which the report says in black: a report, not a failure.
  const Case cases[] = {
      {"32", "15.5", "15.5", true, false, "Unit power: 0.9917 (within 1%)"},
      {"16", "7.5", "2", false, true,
       "Unit power: 0.5811 (off by 41.9%): the guide does not fit inside the screen (the circle of WG Radius around "
       "the centre leaves the grid)"},
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    FillTe11(s);
    Type(s, Control::txtScreenSize, QString::fromLatin1(c.grid));
    Type(s, Control::txtWGRadius, QString::fromLatin1(c.radius));
    Type(s, Control::txtWGCenterX, QString::fromLatin1(c.centre));
    Type(s, Control::txtWGCenterY, QString::fromLatin1(c.centre));
    QTest::keySequence(s.Box(Control::txtWGCenterY), QKeySequence(QStringLiteral("Ctrl+M")));
    const tavora::UnitPowerCheck check = tavora::CheckUnitPower(*s.model.LastRun());
    QCOMPARE(check.ok, c.ok);
    const std::optional<tavora::ProgressBox::Drawing>& note = s.model.Progress().drawing;
    QVERIFY(note);
    QCOMPARE(QString::fromStdString(note->text), QString::fromUtf8(c.report));
    QCOMPARE(s.window.Picture()->toolTip(), QString::fromStdString(note->text));  // whole
    // Painted as a text of its colour, without a bar, shortened with an ellipsis, not cut.
    const QImage& backing = s.window.Picture()->Backing();
    const QString shown = gui::ShownText(QString::fromUtf8(c.report), s.window.Picture()->font(), backing.width());
    if (c.shortened) {
      QVERIFY2(shown.endsWith(QChar(0x2026)) && QString::fromUtf8(c.report).startsWith(shown.chopped(1)),
               qPrintable(shown));
      QVERIFY(shown.size() > 20);
    } else {
      QCOMPARE(shown, QString::fromUtf8(c.report));
    }
    QImage painted(backing.size(), QImage::Format_RGB32);
    tavora::ProgressBox asShown;
    asShown.drawing = tavora::ProgressBox::Drawing{shown.toStdString(), 0.0, tavora::kBlack};
    gui::PaintProgress(painted, asShown, s.window.Picture()->font(), gui::kProgressBackground);
    QCOMPARE(backing.convertToFormat(QImage::Format_RGB32), painted);
    int ink = 0;
    for (int y = 0; y < backing.height(); ++y) {
      for (int x = 0; x < backing.width(); ++x) {
        const QRgb p = backing.pixel(x, y) & 0xFFFFFF;
        if (p == 0x000000)
          ++ink;
        else
          QCOMPARE(p, Rgb(gui::kProgressBackground));
      }
    }
    QVERIFY(ink > 20);

    // It stays as the box's other texts do, until a change that clears the box.
    Type(s, Control::txtSubName, QStringLiteral("Other"));
    QVERIFY(s.model.Progress().drawing);
    Type(s, Control::txtFrequency, QStringLiteral("10.5"));
    QVERIFY(!s.model.Progress().drawing);
    const QImage& cleared = s.window.Picture()->Backing();
    for (int y = 0; y < cleared.height(); ++y) {
      for (int x = 0; x < cleared.width(); ++x) QCOMPARE(cleared.pixel(x, y) & 0xFFFFFF, Rgb(gui::kProgressBackground));
    }
  }
}

// While a run holds the thread, the window answers its close button, Exit (Ctrl+X) and Esc
// from the run's paints, and drops every other key and click: each case acts once, when the
// second generator starts, by events that wait in the queue or that arrive at once.
void WindowTest::aRunAnswersOnlyWhatEndsIt() {
  const auto post = [](QObject* to, QEvent* e) { QCoreApplication::postEvent(to, e); };
  const auto click = [](QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(
          w, new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
  };
  struct Case {
    const char* name;
    std::function<void(Session&)> act;
    bool stopped;
    int quits;
  };
  const Case cases[] = {
      {"Esc, queued",
       [&](Session& s) { post(s.Button("cmdCal"), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)); },
       true, 0},
      {"Ctrl+X in a box",
       [](Session& s) { QTest::keyClick(s.Box(Control::txtSubName), Qt::Key_X, Qt::ControlModifier); }, true, 1},
      {"the close button", [&](Session& s) { post(&s.window, new QCloseEvent); }, true, 1},
      {"clicks, keys and shortcuts",
       [&](Session& s) {
         click(s.Button("cmdCal"));
         click(s.Button("cmdMakeFileName"));
         QTest::keyClicks(s.Box(Control::txtSubName), QStringLiteral("Z"));
         QTest::keyClick(s.Box(Control::txtPhase), Qt::Key_N, Qt::ControlModifier);  // New
         QTest::keyClick(&s.window, Qt::Key_M, Qt::ControlModifier);                 // EM Cal
       },
       false, 0},
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    FillTe11(s);
    QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);  // the earlier complete files
    QMap<QString, QByteArray> before;
    for (const QString& f : kTeFiles) before[f] = ReadAll(s.dir.filePath(f));
    const auto names = [&] { return QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    const QStringList namesBefore = names();  // the five and the run's lock
    Type(s, Control::txtPhase, QStringLiteral("75"));
    const QList<QString> boxes = {s.Box(Control::txtSubName)->text(), s.Box(Control::txtPhase)->text()};

    s.window.SetPaintInterval(std::chrono::nanoseconds(0));
    PaintLog log(s);
    bool acted = false;
    QObject::connect(s.window.Picture(), &gui::ProgressBoxWidget::redrawn, s.window.Picture(), [&] {
      const auto& d = s.model.Progress().drawing;
      if (acted || !d || !d->text.starts_with("OTEEY")) return;
      acted = true;
      c.act(s);
    });
    QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
    QCoreApplication::processEvents();  // whatever might have waited for the run's end
    QVERIFY2(acted, c.name);

    QCOMPARE(s.shell.quit, c.quits);
    QCOMPARE(log.texts.count(QStringLiteral("OTEEX 100%")), 1);  // one run, not two
    QCOMPARE((QList<QString>{s.Box(Control::txtSubName)->text(), s.Box(Control::txtPhase)->text()}), boxes);
    QCOMPARE(s.model.LastOutcome().Ok(), !c.stopped);
    QCOMPARE(s.window.findChild<QAction*>(QStringLiteral("miPreview"))->isEnabled(), !c.stopped);
    QCOMPARE(names(), namesBefore);  // no temporaries left
    if (c.stopped) {
      QVERIFY2(!log.texts.contains(QStringLiteral("OTEHZ 100%")), c.name);
      QCOMPARE(s.model.Progress().drawing->text, std::string("Calculation stopped"));
      QCOMPARE(s.model.Progress().drawing->colour, tavora::kRed);
      for (const QString& f : kTeFiles) QCOMPARE(ReadAll(s.dir.filePath(f)), before[f]);
    } else {
      QVERIFY(ReadAll(s.dir.filePath(kTeFiles[0])) != before[kTeFiles[0]]);  // phase 75 written
    }
  }
}

QTEST_MAIN(WindowTest)
#include "progress_test.moc"
