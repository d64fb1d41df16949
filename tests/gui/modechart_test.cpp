// Calculation > Mode Chart: the modes that propagate, and a pick from them.
#include "modemath/modechart.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <variant>

#include "app/modefilter.h"
#include "app/modepick.h"
#include "common/numtext.h"
#include "gui/modechartdialog.h"
#include "gui/window_session.h"

using namespace tavora::testing;

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitWindowTests(); }

  void modeChartListsThePropagatingModesByFallingCutoff();
  void modeChartDoubleClickPicksTheMode();
  void modeChartExplainsMissingNumbers();
  void modeChartShowsAllModesAndTheWallFigures();
  void modeChartFiltersAndSortsTwoThousandModes();
  void modeChartIsModelessAndFollowsTheBoxes();
};

// Opens Calculation > Mode Chart.
gui::ModeChartDialog* OpenModeChart(Session& s) {
  if (!ChooseCalculationItem(s, Qt::Key_H)) return nullptr;
  gui::ModeChartDialog* chart = s.window.ModeChart();
  if (!chart || !QTest::qWaitFor([&] { return chart->isVisible(); })) return nullptr;
  return chart;
}

// A double-click as the platform delivers it: press, release, double-click, release. (Qt
// Test's own double-click sends the double-click event alone, which an item view ignores
// without the press before it.)
void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// The chart's rows as shown, after its filter and its sort.
QModelIndex At(const QTableView* table, int row, gui::ModeChartColumn column) {
  return table->model()->index(row, static_cast<int>(column));
}
QString Cell(const QTableView* table, int row, gui::ModeChartColumn column) {
  return At(table, row, column).data().toString();
}
int Rows(const QTableView* table) { return table->model()->rowCount(); }

void WindowTest::modeChartListsThePropagatingModesByFallingCutoff() {
  Session s;
  QVERIFY(s.Ready());
  Type(s, Control::txtRealWGDiameter, QStringLiteral("30"));
  Type(s, Control::txtFrequency, QStringLiteral("20"));
  gui::ModeChartDialog* chart = OpenModeChart(s);
  QVERIFY(chart);
  QVERIFY(!chart->isModal());  // the boxes stay at hand
  QVERIFY(!chart->Message()->isVisible());
  const QTableView* table = chart->Table();

  // λ = 14.98965 mm: every mode with u below π·30 / λ = 6.2875, TE before TM in the pair.
  using Col = gui::ModeChartColumn;
  const QStringList expected = {"TE11", "TM01", "TE21", "TE01", "TM11", "TE31", "TM21", "TE41", "TE12", "TM02"};
  QStringList shown;
  for (int r = 0; r < Rows(table); ++r) {
    shown << Cell(table, r, Col::Family) + Cell(table, r, Col::M) + Cell(table, r, Col::N);
  }
  QCOMPARE(shown, expected);
  QCOMPARE(Cell(table, 3, Col::Degenerate), QStringLiteral("pair with TM11"));
  QCOMPARE(Cell(table, 4, Col::Degenerate), QStringLiteral("pair with TE01"));
  QCOMPARE(Cell(table, 3, Col::U), Cell(table, 4, Col::U));
  for (int r : {0, 1, 2, 5, 9}) QCOMPARE(Cell(table, r, Col::Degenerate), QString());

  // TE11 as the wavelength labels show it for the same guide, and c / λc beside it
  // (expected: python3 float arithmetic rounded to single precision).
  QCOMPARE(Cell(table, 0, Col::U), QStringLiteral("1.84118378134066"));
  QCOMPARE(Cell(table, 0, Col::CutoffMm), QStringLiteral("51.18869"));
  QCOMPARE(Cell(table, 0, Col::GuideMm), QStringLiteral("15.67686"));
  QCOMPARE(Cell(table, 0, Col::CutoffGhz), QStringLiteral("5.856626"));
  // Every row is the shared chart's, the one tavora-calc modes prints, by falling cutoff.
  const std::vector<tavora::ModeChartEntry> entries =
      tavora::ModeChart(30, 20, true, tavora::ModeChartOrder::FallingCutoff);
  QCOMPARE(Rows(table), static_cast<int>(entries.size()));
  for (int r = 0; r < Rows(table); ++r) {
    const tavora::ModeChartEntry& e = entries[size_t(r)];
    QCOMPARE(Cell(table, r, Col::CutoffMm), QString::fromStdString(tavora::SingleNumberText(float(e.cutoffMm))));
    QCOMPARE(At(table, r, Col::CutoffMm).data(Qt::ToolTipRole).toString(),
             QString::fromStdString(tavora::ShortNumberText(e.cutoffMm)));
    if (r > 0) QVERIFY(e.cutoffMm <= entries[size_t(r - 1)].cutoffMm);
  }

  // Opened again after a new frequency, the same dialog shows the new chart; the window's
  // wavelength step has the same verdict on the last mode of the chart.
  QTest::mouseClick(chart->findChild<QPushButton*>(QStringLiteral("cmdChartClose")), Qt::LeftButton);
  QTRY_VERIFY(!chart->isVisible());
  Type(s, Control::txtFrequency, QStringLiteral("10"));
  QCOMPARE(OpenModeChart(s), chart);
  QCOMPARE(Rows(chart->Table()), 3);
  QCOMPARE(Cell(chart->Table(), 2, Col::Family) + Cell(chart->Table(), 2, Col::M), QStringLiteral("TE2"));
  chart->reject();
}

void WindowTest::modeChartDoubleClickPicksTheMode() {
  struct Case {
    const char* labelBefore;  // the polarization picked before, or nullptr for none
    int row;                  // in the chart of D = 30, f = 20
    const char* polarization;
    const char* m;
    const char* n;
  };
  const Case cases[] = {
      {nullptr, 2, "OTE", "2", "1"},  // no pattern letter yet: O
      {"XTE", 4, "XTM", "1", "1"},    // X kept, the family from the row
      {"OTM", 0, "OTE", "1", "1"},
      {nullptr, 1, "XTM", "0", "1"},  // m = 0: the variant with a field, whatever the letter
      {"XTM", 3, "OTE", "0", "1"},
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    if (c.labelBefore) Pick(s, s.Combo()->findText(QString::fromLatin1(c.labelBefore)));
    Type(s, Control::txtRealWGDiameter, QStringLiteral("30"));
    Type(s, Control::txtFrequency, QStringLiteral("20"));
    Type(s, Control::txtEigenValueUmn, QStringLiteral("7"));  // typed by hand
    gui::ModeChartDialog* chart = OpenModeChart(s);
    QVERIFY(chart);
    QTableView* table = chart->Table();
    const QRect cell = table->visualRect(At(table, c.row, gui::ModeChartColumn::U));
    DoubleClick(table->viewport(), cell.center());
    QTRY_VERIFY(!chart->isVisible());

    QCOMPARE(s.Combo()->currentText(), QString::fromLatin1(c.polarization));
    QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QString::fromLatin1(c.polarization));
    QCOMPARE(s.Box(Control::txtAzimuthalModeNumber)->text(), QString::fromLatin1(c.m));
    QCOMPARE(s.Box(Control::txtRadialModeNumber)->text(), QString::fromLatin1(c.n));
    const QString u =
        TableEigenValue(c.polarization, QString::fromLatin1(c.m).toDouble(), QString::fromLatin1(c.n).toDouble());
    QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), u);
    QCOMPARE(u, Cell(table, c.row, gui::ModeChartColumn::U));
    CheckMirrored(s);
    if (QTest::currentTestFailed()) {
      qWarning("row %d after %s", c.row, c.labelBefore ? c.labelBefore : "no pick");
      return;
    }
  }

  // The same mode picked twice: the second pick changes no box, yet the eigenvalue typed
  // by hand in between gives way to the table's again.
  Session s;
  QVERIFY(s.Ready());
  Type(s, Control::txtRealWGDiameter, QStringLiteral("30"));
  Type(s, Control::txtFrequency, QStringLiteral("20"));
  for (int round = 0; round < 2; ++round) {
    gui::ModeChartDialog* chart = OpenModeChart(s);
    QVERIFY(chart);
    chart->SetCurrentRow(2);
    if (round == 0) {
      QTest::mouseClick(chart->findChild<QPushButton*>(QStringLiteral("cmdChartPick")), Qt::LeftButton);
    } else {
      QTest::keyClick(chart->Table(), Qt::Key_Return);  // Enter picks as a double-click does
    }
    QTRY_VERIFY(!chart->isVisible());
    QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTE", 2, 1));
    Type(s, Control::txtEigenValueUmn, QStringLiteral("9"));
  }
}

void WindowTest::modeChartExplainsMissingNumbers() {
  struct Case {
    const char* diameter;
    const char* frequency;
    const char* message;
    QColor colour;  // red for a box at fault
  };
  const QColor red(255, 0, 0), black(0, 0, 0);
  const Case cases[] = {
      // clang-format off
      {"30", "", "Type a number into Frequency (GHz).", red},
      {"30mm", " ", "Real WG Diameter (mm) is not a number: \"30mm\".\nType a number into Frequency (GHz).", red},
      {"0", "20", "Real WG Diameter (mm) must be above 0.", red},
      {"30", "1e400", "Frequency (GHz) is not a number: \"1e400\".", red},
      {"30", "5", "No mode propagates at 5 GHz in a 30 mm guide: the lowest, TE11, needs at least 5.856626 GHz.", black},
      // clang-format on
  };
  Session s;
  QVERIFY(s.Ready());
  for (const Case& c : cases) {
    Type(s, Control::txtRealWGDiameter, QString::fromLatin1(c.diameter));
    Type(s, Control::txtFrequency, QString::fromLatin1(c.frequency));
    gui::ModeChartDialog* chart = OpenModeChart(s);
    QVERIFY(chart);
    QVERIFY(chart->Message()->isVisible());
    QCOMPARE(chart->Message()->text(), QString::fromLatin1(c.message));
    QCOMPARE(chart->Message()->palette().color(QPalette::WindowText), c.colour);
    QCOMPARE(Rows(chart->Table()), 0);
    QVERIFY(!chart->Table()->isVisible());  // the message in its place
    // Double-clicking the empty chart picks nothing.
    DoubleClick(chart->Table()->viewport(), QPoint(20, 20));
    QVERIFY(chart->isVisible());
    QVERIFY(!chart->findChild<QPushButton*>(QStringLiteral("cmdChartPick"))->isEnabled());
    chart->reject();
    QTRY_VERIFY(!chart->isVisible());
    QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QString());
  }
}

// The loss, caustic and Brillouin columns are the shared chart's; the check box reaches the
// wide table, whose rows beyond the built-in one carry no mark and type their eigenvalue when
// picked; the conductivity box feeds the loss.
void WindowTest::modeChartShowsAllModesAndTheWallFigures() {
  using Col = gui::ModeChartColumn;
  Session s;
  QVERIFY(s.Ready());
  Type(s, Control::txtRealWGDiameter, QStringLiteral("100"));
  Type(s, Control::txtFrequency, QStringLiteral("100"));
  gui::ModeChartDialog* chart = OpenModeChart(s);
  QVERIFY(chart);
  QTableView* table = chart->Table();
  QVERIFY(!chart->AllModes()->isChecked());
  QCOMPARE(chart->Conductivity()->text(), QStringLiteral("5.8e7"));

  struct Case {
    bool allModes;
    const char* conductivity;
    double sigma;
  };
  const Case cases[] = {{false, "5.8e7", 5.8e7}, {true, "5.8e7", 5.8e7}, {true, "1e6", 1e6}, {false, "3.5e7", 3.5e7}};
  for (const Case& c : cases) {
    if (chart->AllModes()->isChecked() != c.allModes) QTest::mouseClick(chart->AllModes(), Qt::LeftButton);
    if (chart->Conductivity()->text() != QLatin1String(c.conductivity)) {
      chart->Conductivity()->selectAll();
      QTest::keyClicks(chart->Conductivity(), QString::fromLatin1(c.conductivity));
    }
    tavora::ModeChartOptions options;
    options.table = c.allModes ? tavora::ModeChartTable::Wide : tavora::ModeChartTable::BuiltIn;
    options.conductivitySPerM = c.sigma;
    const std::vector<tavora::ModeChartEntry> entries =
        tavora::ModeChart(100, 100, true, tavora::ModeChartOrder::FallingCutoff, options);
    QCOMPARE(Rows(table), static_cast<int>(entries.size()));
    int beyond = 0;
    for (int r = 0; r < Rows(table); ++r) {
      const tavora::ModeChartEntry& e = entries[size_t(r)];
      const auto single = [](double v) { return QString::fromStdString(tavora::SingleNumberText(float(v))); };
      QCOMPARE(Cell(table, r, Col::AttenuationDbPerM), single(*e.attenuationDbPerM));
      QCOMPARE(Cell(table, r, Col::CausticMm), single(e.causticMm));
      QCOMPARE(Cell(table, r, Col::BrillouinDeg), single(*e.brillouinDeg));
      QCOMPARE(Cell(table, r, Col::BuiltIn).isEmpty(), !e.builtIn);
      beyond += e.builtIn ? 0 : 1;
    }
    QCOMPARE(beyond > 0, c.allModes);
  }
  // TE11 first: its caustic a / u and Brillouin angle arcsin(lambda / lambda_c) (python3, single).
  QCOMPARE(Cell(table, 0, Col::CausticMm), QStringLiteral("27.15644"));
  QCOMPARE(Cell(table, 0, Col::BrillouinDeg), QStringLiteral("1.00673"));

  // A conductivity that is no number empties the chart with a red line.
  chart->Conductivity()->selectAll();
  QTest::keyClicks(chart->Conductivity(), QStringLiteral("x"));
  QVERIFY(chart->Message()->isVisible());
  QCOMPARE(chart->Message()->text(), QStringLiteral("Conductivity (S/m) is not a number: \"x\"."));
  QCOMPARE(Rows(table), 0);
  chart->Conductivity()->selectAll();
  QTest::keyClicks(chart->Conductivity(), QStringLiteral("5.8e7"));

  // All modes, then a pick of the last row, beyond the built-in table.
  QTest::mouseClick(chart->AllModes(), Qt::LeftButton);
  QVERIFY(chart->AllModes()->isChecked());
  const int last = Rows(table) - 1;
  const tavora::ModeChartEntry e = chart->Entries()[size_t(last)];
  QVERIFY(!e.builtIn);
  chart->SetCurrentRow(last);
  QTest::mouseClick(chart->findChild<QPushButton*>(QStringLiteral("cmdChartPick")), Qt::LeftButton);
  QTRY_VERIFY(!chart->isVisible());
  QCOMPARE(s.Box(Control::txtAzimuthalModeNumber)->text(), QString::number(e.row.m));
  QCOMPARE(s.Box(Control::txtRadialModeNumber)->text(), QString::number(e.row.n));
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QString::fromStdString(tavora::ExactNumberText(e.row.u)));
  CheckMirrored(s);
}

QString Mode(const gui::ModeChartDialog* chart, int row) {
  using Col = gui::ModeChartColumn;
  return chart->CellText(row, Col::Family) + chart->CellText(row, Col::M) + QStringLiteral(",") +
         chart->CellText(row, Col::N);
}

// The chart a gyrotron designer opens, every mode up to u = 100 in a 50 mm guide at 170 GHz:
// the filter box reaches any mode by typing it, a header click sorts by its column, and the
// pick takes the row as shown.
void WindowTest::modeChartFiltersAndSortsTwoThousandModes() {
  using Col = gui::ModeChartColumn;
  Session s;
  QVERIFY(s.Ready());
  Type(s, Control::txtRealWGDiameter, QStringLiteral("50"));
  Type(s, Control::txtFrequency, QStringLiteral("170"));
  gui::ModeChartDialog* chart = OpenModeChart(s);
  QVERIFY(chart);
  QTest::mouseClick(chart->AllModes(), Qt::LeftButton);
  const int all = static_cast<int>(chart->Entries().size());
  QVERIFY2(all > 2000, qPrintable(QString::number(all)));
  QCOMPARE(chart->ShownRows(), all);

  struct Case {
    const char* filter;
    QStringList first;  // the first rows shown, in the chart's order
    bool readable;
  };
  const Case cases[] = {
      {"TE28,8", {"TE28,8"}, true},
      {"te 28, 8", {"TE28,8"}, true},
      {"28,8", {"TE28,8", "TM28,8"}, true},
      {"u<3", {"TE1,1", "TM0,1"}, true},
      {"TM u<4", {"TM0,1", "TM1,1"}, true},
      {"x", {"TM0,1", "TM1,1"}, false},  // unread: the rows of the filter before it stay
      {"", {"TE1,1", "TM0,1", "TE2,1"}, true},
      {"169-170 GHz", {}, true},
  };
  for (const Case& c : cases) {
    chart->Filter()->selectAll();
    if (*c.filter) {
      QTest::keyClicks(chart->Filter(), QString::fromLatin1(c.filter));
    } else {
      QTest::keyClick(chart->Filter(), Qt::Key_Backspace);
    }
    QCOMPARE(chart->FilterMessage()->isVisible(), !c.readable);
    if (!c.readable) {
      QVERIFY(chart->FilterMessage()->text().contains(QStringLiteral("\"x\"")));
      QCOMPARE(chart->FilterMessage()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    } else {
      // Every row the filter keeps, and no other.
      const auto parsed = tavora::ParseModeFilter(c.filter);
      int kept = 0;
      for (const tavora::ModeChartEntry& e : chart->Entries()) kept += std::get<tavora::ModeFilter>(parsed).Accepts(e);
      QCOMPARE(chart->ShownRows(), kept);
      if (std::string_view(c.filter) == "169-170 GHz") QVERIFY(kept > 0);
    }
    for (int r = 0; r < c.first.size(); ++r) QCOMPARE(Mode(chart, r), c.first[r]);
    if (QTest::currentTestFailed()) {
      qWarning("filter %s", c.filter);
      return;
    }
  }

  // A filter that leaves no row says where the mode may be: TE28,8 (u = 60) is beyond the
  // built-in table, and the message goes once the list holds it.
  QTest::mouseClick(chart->AllModes(), Qt::LeftButton);
  chart->Filter()->selectAll();
  QTest::keyClicks(chart->Filter(), QStringLiteral("TE28,8"));
  QCOMPARE(chart->ShownRows(), 0);
  QVERIFY(chart->FilterMessage()->isVisible());
  QVERIFY2(chart->FilterMessage()->text().contains(QStringLiteral("Show all modes up to u = 100")),
           qPrintable(chart->FilterMessage()->text()));
  QTest::mouseClick(chart->AllModes(), Qt::LeftButton);
  QCOMPARE(chart->ShownRows(), 1);
  QVERIFY(!chart->FilterMessage()->isVisible());

  // A click on each header sorts by its column, up and then down.
  chart->Filter()->clear();
  QCOMPARE(chart->ShownRows(), all);
  QHeaderView* header = chart->Table()->horizontalHeader();
  for (int column = 0; column < gui::kModeChartColumns; ++column) {
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    if (x < 0 || x >= header->viewport()->width()) chart->Table()->scrollTo(chart->Table()->model()->index(0, column));
    for (const bool down : {false, true}) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
      QCOMPARE(header->sortIndicatorSection(), column);
      QCOMPARE(header->sortIndicatorOrder(), down ? Qt::DescendingOrder : Qt::AscendingOrder);
      for (int r = 1; r < chart->ShownRows(); ++r) {
        const tavora::ModeChartEntry& above = chart->ShownEntry(down ? r : r - 1);
        const tavora::ModeChartEntry& below = chart->ShownEntry(down ? r - 1 : r);
        QVERIFY2(!tavora::ChartRowBefore(below, above, Col(column)),
                 qPrintable(QStringLiteral("column %1 row %2").arg(column).arg(r)));
      }
    }
  }
  // Every column shows its header whole.
  for (int column = 0; column < gui::kModeChartColumns; ++column) {
    QVERIFY2(chart->Table()->columnWidth(column) >= header->sectionSizeHint(column),
             qPrintable(QString::number(column)));
  }

  // Sorted by falling eigenvalue and filtered, a double-click picks the row shown.
  header->setSortIndicator(int(Col::U), Qt::DescendingOrder);
  chart->Filter()->selectAll();
  QTest::keyClicks(chart->Filter(), QStringLiteral("TE u<20 n=2"));
  QVERIFY(chart->ShownRows() > 3);
  const tavora::ModeChartEntry second = chart->ShownEntry(1);
  QVERIFY(second.family == tavora::ModeFamily::TE && second.row.n == 2);
  QVERIFY(second.row.u >= chart->ShownEntry(2).row.u);
  QTableView* table = chart->Table();
  table->scrollToTop();
  DoubleClick(table->viewport(), table->visualRect(At(table, 1, Col::U)).center());
  QTRY_VERIFY(!chart->isVisible());
  QCOMPARE(s.Box(Control::txtAzimuthalModeNumber)->text(), QString::number(second.row.m));
  QCOMPARE(s.Box(Control::txtRadialModeNumber)->text(), QStringLiteral("2"));

  // Typed and picked with Enter from the filter box: TE28,8 among the two thousand.
  QCOMPARE(OpenModeChart(s), chart);
  chart->Filter()->selectAll();
  QTest::keyClicks(chart->Filter(), QStringLiteral("TE28,8"));
  QCOMPARE(chart->ShownRows(), 1);
  QTest::keyClick(chart->Filter(), Qt::Key_Return);
  QTRY_VERIFY(!chart->isVisible());
  QCOMPARE(s.Box(Control::txtAzimuthalModeNumber)->text(), QStringLiteral("28"));
  QCOMPARE(s.Box(Control::txtRadialModeNumber)->text(), QStringLiteral("8"));
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(),
           QString::fromStdString(tavora::ExactNumberText(chart->ShownEntry(0).row.u)));
  CheckMirrored(s);
}

// Open, the chart leaves the boxes to the user and shows the guide they describe as they change;
// it opens beside the window, on its screen.
void WindowTest::modeChartIsModelessAndFollowsTheBoxes() {
  Session s;
  QVERIFY(s.Ready());
  Type(s, Control::txtRealWGDiameter, QStringLiteral("30"));
  Type(s, Control::txtFrequency, QStringLiteral("10"));
  gui::ModeChartDialog* chart = OpenModeChart(s);
  QVERIFY(chart);
  QVERIFY(!chart->isModal());
  QCOMPARE(chart->ShownRows(), 3);
  const QRect screen = s.window.screen()->availableGeometry();
  QVERIFY(screen.contains(chart->frameGeometry().topLeft()));
  if (screen.width() >= s.window.frameGeometry().width() + chart->frameGeometry().width()) {
    QVERIFY(!chart->frameGeometry().intersects(s.window.frameGeometry()));
  }
  chart->SetCurrentRow(1);  // TM01
  struct Case {
    Control box;
    const char* text;
    int rows;             // 0: the chart's message in its place
    const char* current;  // the mode in hand: the user's, shown whenever the chart holds it
  };
  const Case cases[] = {
      {Control::txtFrequency, "20", 10, "TM0,1"},
      {Control::txtRealWGDiameter, "10", 1, "TE1,1"},
      {Control::txtRealWGDiameter, "", 0, nullptr},
      {Control::txtRealWGDiameter, "30", 10, "TM0,1"},
  };
  for (const Case& c : cases) {
    Type(s, c.box, QString::fromLatin1(c.text));  // into the main window, the chart open
    QVERIFY(chart->isVisible());
    QCOMPARE(chart->ShownRows(), c.rows);
    QCOMPARE(chart->Message()->isVisible(), c.rows == 0);
    if (c.current) QCOMPARE(Mode(chart, chart->CurrentRow()), QString::fromLatin1(c.current));
  }
  chart->reject();
}

QTEST_MAIN(WindowTest)
#include "modechart_test.moc"
