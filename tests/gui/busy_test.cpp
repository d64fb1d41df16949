// Input while the window is busy: applied at once or dropped, never late. Keys queued while a
// run holds the thread, Esc in what is open during a run, and keys typed while an open
// preview draws the new run's maps.
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <chrono>
#include <functional>

#include "gui/modechartdialog.h"
#include "gui/previewwindow.h"
#include "gui/progressbox.h"
#include "gui/window_session.h"

using namespace tavora::testing;

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitWindowTests(); }

  void inputWhileBusyIsAppliedAtOnceOrDropped();
  void escClosesWhatIsOpenBeforeItStopsTheRun();
};

namespace {

// Keys as the platform queues them for a box: each waits in the event queue until the
// thread that handles events is free again.
void QueueKeys(QWidget* to, const QString& text) {
  for (const QChar ch : text) {
    for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QCoreApplication::postEvent(to, new QKeyEvent(t, ch.toUpper().unicode(), Qt::NoModifier, QString(ch)));
    }
  }
}

// The maps of a run big enough that its picture takes a while to draw.
void FillLargeTe11(Session& s) {
  FillTe11(s);
  Type(s, Control::txtScreenSize, QStringLiteral("512"));
  Type(s, Control::txtWGCenterX, QStringLiteral("255.5"));
  Type(s, Control::txtWGCenterY, QStringLiteral("255.5"));
  Type(s, Control::txtWGRadius, QStringLiteral("250"));
}

}  // namespace

void WindowTest::inputWhileBusyIsAppliedAtOnceOrDropped() {
  struct Case {
    const char* name;
    const char* frequency;  // "5": TE11 cut off, a run that ends on its report
    bool preview;           // a preview open from an earlier run
    bool queueBefore;       // "qq" queued for Sub Name as the run starts
    bool typeAfter;         // "qq" typed into Sub Name as soon as the run's command returns
    const char* subName;    // Sub Name once everything is handled
  };
  const Case cases[] = {
      // Queued while a run holds the thread: dropped, whether a report answered it or not.
      {"queued, a complete run", "10", false, true, false, "Test"},
      {"queued, a cut-off run ending on its report", "5", false, true, false, "Test"},
      {"queued, a complete run with the preview open", "10", true, true, false, "Test"},
      // Typed once the run is over, while the open preview draws the new maps: at once.
      {"typed while the preview draws", "10", true, false, true, "Testqq"},
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    FillLargeTe11(s);
    if (c.preview) {
      QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
      s.window.ShowPreview();
      QTRY_VERIFY(s.window.Preview()->Drawn());
    }
    Type(s, Control::txtFrequency, QString::fromLatin1(c.frequency));
    s.window.SetPaintInterval(std::chrono::hours(1));  // a report waits: no paint answers the queue
    QLineEdit* subName = s.Box(Control::txtSubName);
    subName->setFocus();
    if (c.queueBefore) QueueKeys(subName, QStringLiteral("qq"));
    QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
    const QString atReturn = subName->text();
    if (c.preview) {
      // The window answers before the new picture is drawn.
      QVERIFY2(!s.window.Preview()->Drawn(), c.name);
      QCOMPARE(s.window.Preview()->Progress()->isVisible(), true);
    }
    if (c.typeAfter) {
      QTest::keyClicks(subName, QStringLiteral("qq"));
      QCOMPARE(subName->text(), QStringLiteral("Testqq"));  // applied at once
    }
    if (c.preview) QTRY_VERIFY2(s.window.Preview()->Drawn(), c.name);
    QCoreApplication::processEvents();  // whatever might have waited for the work's end
    QCOMPARE(subName->text(), QString::fromLatin1(c.subName));
    QCOMPARE(QString::fromStdString(s.model.Text(Control::txtSubName)), QString::fromLatin1(c.subName));
    if (c.queueBefore) QCOMPARE(atReturn, QStringLiteral("Test"));
    if (QTest::currentTestFailed()) {
      qWarning("%s", c.name);
      return;
    }
  }
}

void WindowTest::escClosesWhatIsOpenBeforeItStopsTheRun() {
  struct Case {
    const char* name;
    std::function<QWidget*(Session&)> open;  // opens something during the run; Esc goes to it
    bool stopped;
  };
  const Case cases[] = {
      {"the File menu",
       [](Session& s) {
         auto* file = s.window.findChild<QMenu*>(QStringLiteral("menFile"));
         file->popup(s.window.mapToGlobal(QPoint(10, 10)));
         return static_cast<QWidget*>(file);
       },
       false},
      {"the Mode Chart",
       [](Session& s) {
         gui::ModeChartDialog* chart = s.window.ModeChart();
         return static_cast<QWidget*>(chart->Table());
       },
       false},
      {"nothing: the main window", [](Session& s) { return static_cast<QWidget*>(s.Button("cmdCal")); }, true},
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    FillTe11(s);
    s.window.ShowModeChart();  // open beside the window, modeless
    QVERIFY(s.window.ModeChart()->isVisible());
    s.window.activateWindow();
    s.window.SetPaintInterval(std::chrono::nanoseconds(0));
    QWidget* target = nullptr;
    bool acted = false;
    QObject::connect(s.window.Picture(), &gui::ProgressBoxWidget::redrawn, s.window.Picture(), [&] {
      const auto& d = s.model.Progress().drawing;
      if (acted || !d || !d->text.starts_with("OTEEY")) return;
      acted = true;
      target = c.open(s);
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY2(acted, c.name);
    QVERIFY2(!target->window()->isVisible() || target->window() == &s.window, c.name);  // Esc closed it
    QCOMPARE(s.model.LastOutcome().Ok(), !c.stopped);
    QCOMPARE(s.model.Progress().drawing->text.starts_with("Unit power"), !c.stopped);
    if (QTest::currentTestFailed()) {
      qWarning("%s", c.name);
      return;
    }
  }
}

QTEST_MAIN(WindowTest)
#include "busy_test.moc"
