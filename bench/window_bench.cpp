// The window's Calculation against the tool's, side by side: the same TE11 run on an N x N
// grid (D = 30 mm, 10 GHz, R = (N - 1) / 2 about the middle), once from a click on the
// Calculation button of the real main window on the offscreen platform, once as
// `tavora-calc calc`, alternately, each folder emptied before its run. Prints every time
// and the medians with their ratio. With --as-tool the window keeps no values of the run and
// sums the power check as it streams by, as the tool does (the window keeps them for its
// preview and exports): what is left of the difference is the window's own. With
// --close-after MS the window is closed that long into each run instead, and the bench
// prints how long the run took to end after the close (the program ends once it has).
// With --preview the runs alternate with and without an open Field Preview, and the bench
// prints when the window answered again (its click returned and the events waiting were
// handled) and when the preview's picture of the run was drawn, on its own thread. With
// --chart (N is then the number of rows wanted, e.g. 2500) the Mode Chart of every mode up to
// u = 100 is filled for a guide that holds about that many, and the bench times its typed
// filters and its sorts.
//
//   build/bin/window_bench build/bin/tavora-calc 4096 5 [--as-tool | --close-after MS | --preview]
//   build/bin/window_bench build/bin/tavora-calc 2500 5 --chart
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "gui/look.h"
#include "gui/mainwindow.h"
#include "gui/modechartdialog.h"
#include "gui/previewwindow.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Empty(const QString& folder) {
  QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_bench TAVORA_CALC N [RUNS] [--as-tool | --close-after MS]\n");
    return 2;
  }
  const QString calc = QString::fromLocal8Bit(argv[1]);
  const int n = std::atoi(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const bool asTool = argc > 4 && std::string(argv[4]) == "--as-tool";
  const int closeAfterMs = argc > 5 && std::string(argv[4]) == "--close-after" ? std::atoi(argv[5]) : -1;
  const bool withPreview = argc > 4 && std::string(argv[4]) == "--preview";
  const bool chartOnly = argc > 4 && std::string(argv[4]) == "--chart";
  const std::string half = std::to_string((n - 1) / 2.0);
  tavora::gui::ApplyTavoraLook(app);

  QTemporaryDir windowDir, toolDir;
  tavora::MainFormModel model;
  model.SetWorkingDirectory(windowDir.path().toStdString());
  tavora::gui::MainWindow window(model);
  if (asTool) {
    model.SetKeepLastRun(false);
    model.SetCheckPower(true);
  }
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  model.PickPolarization(0);  // OTE
  const std::pair<tavora::Control, std::string> boxes[] = {
      // clang-format off
      {tavora::Control::txtAzimuthalModeNumber, "1"}, {tavora::Control::txtRadialModeNumber, "1"},
      {tavora::Control::txtRealWGDiameter, "30"},     {tavora::Control::txtFrequency, "10"},
      {tavora::Control::txtScreenSize, std::to_string(n)}, {tavora::Control::txtWGRadius, half},
      {tavora::Control::txtWGCenterX, half},          {tavora::Control::txtWGCenterY, half},
      {tavora::Control::txtPhase, "0"},               {tavora::Control::txtDistance, "0"},
      // clang-format on
  };
  for (const auto& [box, text] : boxes) model.SetText(box, text);

  if (chartOnly) {
    // About 2013 rows at 50 mm and 170 GHz; the count grows as the square of D f.
    const double d = 50.0 * std::sqrt(n / 2013.0);
    model.SetText(tavora::Control::txtRealWGDiameter, std::to_string(d));
    model.SetText(tavora::Control::txtFrequency, "170");
    window.ShowModeChart();
    tavora::gui::ModeChartDialog* chart = window.ModeChart();
    const Clock::time_point f0 = Clock::now();
    chart->AllModes()->setChecked(true);  // refills the chart
    QCoreApplication::processEvents();
    const double fill = Seconds(Clock::now() - f0);
    std::printf("D = %.2f mm, f = 170 GHz: %zu rows, filled and sized in %.1f ms\n", d, chart->Entries().size(),
                fill * 1000.0);
    const char* filters[] = {"TE28,8", "28,8", "u<60", "100-170 GHz", "TM", ""};
    std::vector<double> filterTimes, sortTimes;
    for (int k = 0; k < runs; ++k) {
      for (const char* f : filters) {
        const Clock::time_point t0 = Clock::now();
        chart->Filter()->setText(QString::fromLatin1(f));
        QCoreApplication::processEvents();
        filterTimes.push_back(Seconds(Clock::now() - t0));
      }
      for (int column = 0; column < tavora::gui::kModeChartColumns; ++column) {
        const Clock::time_point t0 = Clock::now();
        chart->Table()->sortByColumn(column, k % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCoreApplication::processEvents();
        sortTimes.push_back(Seconds(Clock::now() - t0));
      }
    }
    std::printf(
        "%zu rows, %d rounds: a filter %.2f ms (median, slowest %.2f ms), a sort %.2f ms (median, slowest "
        "%.2f ms)\n",
        chart->Entries().size(), runs, Median(filterTimes) * 1000.0,
        *std::max_element(filterTimes.begin(), filterTimes.end()) * 1000.0, Median(sortTimes) * 1000.0,
        *std::max_element(sortTimes.begin(), sortTimes.end()) * 1000.0);
    return 0;
  }
  auto* button = window.findChild<QPushButton*>(QStringLiteral("cmdCal"));
  const QStringList toolArgs = {QStringLiteral("calc"),
                                QStringLiteral("--pol"),
                                QStringLiteral("OTE"),
                                QStringLiteral("--m"),
                                QStringLiteral("1"),
                                QStringLiteral("--n"),
                                QStringLiteral("1"),
                                QStringLiteral("--diameter"),
                                QStringLiteral("30"),
                                QStringLiteral("--frequency"),
                                QStringLiteral("10"),
                                QStringLiteral("--grid"),
                                QString::number(n),
                                QStringLiteral("--radius"),
                                QString::fromStdString(half),
                                QStringLiteral("--cx"),
                                QString::fromStdString(half),
                                QStringLiteral("--cy"),
                                QString::fromStdString(half),
                                QStringLiteral("--out"),
                                toolDir.path()};

  if (closeAfterMs >= 0) {
    std::vector<double> ends;
    for (int k = 0; k < runs; ++k) {
      Empty(windowDir.path());
      window.show();
      Clock::time_point closed;
      // The timer fires from the events the run handles as it reports its progress.
      QTimer::singleShot(closeAfterMs, &window, [&] {
        closed = Clock::now();
        window.close();
      });
      QTest::mouseClick(button, Qt::LeftButton);
      const double end = Seconds(Clock::now() - closed);
      const QStringList left = QDir(windowDir.path()).entryList(QDir::Files);
      ends.push_back(end);
      std::printf("run %d: ended %.1f ms after the close, %lld files left (%s)\n", k + 1, end * 1000.0,
                  static_cast<long long>(left.size()), qPrintable(left.join(QLatin1Char(' '))));
    }
    std::printf("N = %d, median of %d: the run ended %.1f ms after the close\n", n, runs, Median(ends) * 1000.0);
    return 0;
  }

  if (withPreview) {
    std::vector<double> open, closed, drawn;
    QTest::mouseClick(button, Qt::LeftButton);  // a run for the first preview to show
    for (int k = 0; k < 2 * runs; ++k) {
      const bool previewOpen = k % 2 == 0;
      if (previewOpen && model.LastRun()) {
        window.ShowPreview();
        while (!window.Preview()->Drawn()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      } else if (!previewOpen && window.Preview()) {
        window.Preview()->hide();
      }
      Empty(windowDir.path());
      const Clock::time_point w0 = Clock::now();
      QTest::mouseClick(button, Qt::LeftButton);
      QCoreApplication::processEvents();
      const double answered = Seconds(Clock::now() - w0);
      if (!model.LastOutcome().Ok()) {
        std::fprintf(stderr, "window: %s\n", model.LastOutcome().Message().c_str());
        return 1;
      }
      const bool shown = window.Preview() && window.Preview()->isVisible();
      if (shown) {
        while (!window.Preview()->Drawn()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        drawn.push_back(Seconds(Clock::now() - w0) - answered);
      }
      (shown ? open : closed).push_back(answered);
      std::printf("run %d: the window answered %.3f s after the click, %s\n", k + 1, answered,
                  shown ? qPrintable(QStringLiteral("the preview drawn %1 s after that").arg(drawn.back(), 0, 'f', 3))
                        : "no preview open");
    }
    if (open.empty() || closed.empty()) return 1;
    std::printf(
        "N = %d, median of %d: the window answered %.3f s after the click with the preview open, %.3f s "
        "without (ratio %.3f); the picture came %.3f s later\n",
        n, runs, Median(open), Median(closed), Median(open) / Median(closed), Median(drawn));
    return 0;
  }

  std::vector<double> windowTimes, toolTimes;
  for (int k = 0; k < runs; ++k) {
    Empty(windowDir.path());
    const Clock::time_point w0 = Clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    const double w = Seconds(Clock::now() - w0);
    if (!model.LastOutcome().Ok()) {
      std::fprintf(stderr, "window: %s\n", model.LastOutcome().Message().c_str());
      return 1;
    }
    Empty(toolDir.path());
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Clock::time_point t0 = Clock::now();
    tool.start(calc, toolArgs);
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
      std::fprintf(stderr, "tavora-calc failed\n");
      return 1;
    }
    const double t = Seconds(Clock::now() - t0);
    windowTimes.push_back(w);
    toolTimes.push_back(t);
    std::printf("run %d: window %.3f s, tavora-calc %.3f s\n", k + 1, w, t);
  }
  const double wm = Median(windowTimes), tm = Median(toolTimes);
  std::printf("N = %d, median of %d: window %.3f s, tavora-calc %.3f s, ratio %.3f\n", n, runs, wm, tm, wm / tm);
  return 0;
}
