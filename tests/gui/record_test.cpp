// tavora --record: a session driven through the real window, written down as it happens,
// and played again by tavora-calc replay into a fresh folder: the same state, the same files.
#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <fstream>
#include <sstream>

#include "app/actions.h"
#include "gui/exportdialog.h"
#include "gui/modechartdialog.h"
#include "gui/previewwindow.h"
#include "gui/recording.h"
#include "window_session.h"

using namespace tavora::testing;

namespace {

// The window stays the model's observer; the files the commands write are noted on the way.
struct FilesNoted : tavora::ModelObserver {
  explicit FilesNoted(gui::MainWindow& w) : window(w) {}
  void ControlChanged(Control c) override { window.ControlChanged(c); }
  void ProgressChanged() override { window.ProgressChanged(); }
  void CalculationEnded() override { window.CalculationEnded(); }
  void FilesWritten(const std::vector<std::filesystem::path>& written) override {
    files.insert(files.end(), written.begin(), written.end());
  }
  gui::MainWindow& window;
  std::vector<std::filesystem::path> files;
};

void ClickToolbar(Session& s, const char* key) {
  auto* button = s.window.findChild<QToolButton*>(QStringLiteral("Toolbar2%1").arg(QLatin1String(key)));
  QVERIFY(button);
  QTest::mouseClick(button, Qt::LeftButton);
}

// Whether the player takes a line.
bool Parses(const std::string& line) {
  return std::holds_alternative<std::vector<tavora::Action>>(tavora::ParseActions(line));
}

void Trigger(Session& s, const char* item) {
  auto* action = s.window.findChild<QAction*>(QString::fromLatin1(item));
  QVERIFY(action);
  action->trigger();
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the record that no place of the window's commands wrote: every menu item, push
// button and toolbar button of the registry, and every dialog's answer, was given at least once.
std::vector<std::string> CommandsNotRecorded(const std::vector<std::string>& record) {
  using namespace tavora;
  const auto has = [&](const std::string& line, bool prefix) {
    for (const std::string& l : record) {
      if (prefix ? l.rfind(line, 0) == 0 : l == line) return true;
    }
    return false;
  };
  std::vector<std::string> missing;
  const auto need = [&](const std::string& line, bool prefix = false) {
    if (!has(line, prefix)) missing.push_back(line);
  };
  for (const Command& c : Commands()) {
    if (!c.menu.name.empty()) need(CommandLine(c, {.from = CommandPlace::Menu}));
    if (!c.button.name.empty() && c.button.form == kMainForm) need(CommandLine(c, {.from = CommandPlace::Button}));
    if (!c.toolbar.key.empty()) need(CommandLine(c, {.from = CommandPlace::Toolbar}));
    if (!c.answer.verb.empty()) need(std::string(c.answer.verb) + " ", true);
  }
  return missing;
}

std::string LastLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace

class RecordTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitWindowTests(); }

  void aRecordedSessionReplaysToItsStateAndFiles() {
    Session s;
    QVERIFY(s.Ready());
    FilesNoted noted(s.window);
    s.model.SetObserver(&noted);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const std::string recordPath = elsewhere.filePath(QStringLiteral("session.txt")).toStdString();
    std::ofstream recordFile(recordPath, std::ios::binary);
    tavora::ActionRecorder recorder(recordFile);
    gui::RecordSession(s.window, recorder);
    tavora::RecordedFileOpenDialog dialog(s.dialog, recorder);
    s.model.SetFileOpenDialog(&dialog);

    // Mode numbers before a pick, text typed into the combo, then the mode picked and filled.
    Type(s, Control::txtAzimuthalModeNumber, QStringLiteral("12"));
    QTest::keyClicks(s.Combo()->lineEdit(), QStringLiteral("X"));
    FillTe11(s);
    QTest::mouseClick(s.Button("cmdLambdacg"), Qt::LeftButton);
    ClickToolbar(s, "AutoSave");
    QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
    ClickToolbar(s, "Help");
    // A typed eigenvalue, then Open of the saved file from the toolbar (the dialog answers).
    Type(s, Control::txtEigenValueUmn, QStringLiteral("2\\"));
    QTest::sendKeyEvent(QTest::Click, s.Box(Control::txtEigenValueUmn), Qt::Key_unknown, QStringLiteral("\u03BB"), {});
    s.dialog.next = s.Path("ote11test.pfc").toStdString();
    ClickToolbar(s, "Open");
    QVERIFY(ChooseCalculationItem(s, Qt::Key_U));  // Find Umn
    Type(s, Control::txtPhase, QStringLiteral("45"));
    QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
    QVERIFY(s.model.LastOutcome().Ok());

    // Then every other place of every command: the run exported with its co-rotating mode
    // and previewed, a mode of the chart at 30 GHz, its eigenvalue, name, saves and two runs,
    // the first file opened again from the menu, help and About, New twice, and Exit.
    // The items by trigger: after a menu chosen with the keyboard the offscreen platform keeps
    // the closed menu as its active window, and Alt+C reaches no window.
    Trigger(s, "miExport");
    gui::ExportDialog* exports = s.window.Exports();
    QVERIFY(exports);
    QTRY_VERIFY(exports->isVisible());
    exports->RotatingChoice()->setCurrentIndex(1);
    QTest::mouseClick(exports->Ok(), Qt::LeftButton);
    QTRY_VERIFY(!exports->isVisible());
    QVERIFY2(s.model.LastOutcome().Ok(), s.model.LastOutcome().Message().c_str());
    Trigger(s, "miPreview");
    QVERIFY(s.window.Preview() && s.window.Preview()->isVisible());
    Type(s, Control::txtFrequency, QStringLiteral("30"));
    Trigger(s, "miModeChart");
    gui::ModeChartDialog* chart = s.window.ModeChart();
    QVERIFY(chart);
    QTRY_VERIFY(chart->isVisible());
    QVERIFY(chart->ShownRows() > 2);
    chart->SetCurrentRow(2);
    QTest::mouseClick(chart->findChild<QPushButton*>(QStringLiteral("cmdChartPick")), Qt::LeftButton);
    QTRY_VERIFY(!chart->isVisible());
    QVERIFY(s.model.Text(Control::txtAzimuthalModeNumber) != "1");  // another mode than TE11
    ClickToolbar(s, "FindUmn");
    QTest::mouseClick(s.Button("cmdFindUmn"), Qt::LeftButton);
    ClickToolbar(s, "Make");
    QTest::mouseClick(s.Button("cmdMakeFileName"), Qt::LeftButton);
    ClickToolbar(s, "SaveAsFileName");
    Trigger(s, "miSaveAs");
    Trigger(s, "miSave");
    ClickToolbar(s, "Cal");
    QVERIFY2(s.model.LastOutcome().Ok(), s.model.LastOutcome().Message().c_str());
    Trigger(s, "miCalc");
    QVERIFY2(s.model.LastOutcome().Ok(), s.model.LastOutcome().Message().c_str());
    // Relative, so that the replay reads its own copy (the one above named the session's).
    s.dialog.next = "ote11test.pfc";
    Trigger(s, "miOpenFIle");
    QVERIFY2(s.model.LastOutcome().Ok(), s.model.LastOutcome().Message().c_str());
    Trigger(s, "miContents");
    Trigger(s, "miAbout");
    ClickToolbar(s, "New");
    Type(s, Control::txtSubName, QStringLiteral("again"));
    Trigger(s, "miNewFile");
    Trigger(s, "miQuit");
    QCOMPARE(s.shell.quit, 1);
    recordFile << "dump\n";  // not reached: Exit ends the replay with a dump of its own
    recordFile.close();
    const std::vector<std::string> missing = CommandsNotRecorded(Lines(recordPath));
    QVERIFY2(missing.empty(), missing.empty() ? "" : ("never given: " + missing.front()).c_str());

    tavora::DumpExtras extras;
    const std::filesystem::path folder = s.dir.path().toStdString();
    for (const std::filesystem::path& f : noted.files)
      extras.files.push_back(f.lexically_relative(folder).generic_string());
    extras.help = s.shell.help;
    extras.about = s.shell.about;
    extras.ended = s.shell.quit > 0;
    // Three parameter files, four runs of five, one save, two exports of seven (the .vti, five
    // .npy and their .json); two saves.
    QCOMPARE(extras.files.size(), size_t{1 + 5 + 5 + 14 + 2 + 1 + 5 + 5});
    const QString session = QString::fromStdString(tavora::StateJson(s.model, extras));

    QTemporaryDir replayDir;
    QProcess tool;
    tool.start(QStringLiteral(TAVORA_CALC_PATH), {QStringLiteral("replay"), QStringLiteral("--out"), replayDir.path(),
                                                  QString::fromStdString(recordPath)});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitCode(), 0);
    const QStringList dumps =
        QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(dumps.size(), 1);
    QCOMPARE(dumps.front(), session);
    for (const std::string& f : extras.files) {
      const QString name = QString::fromStdString(f);
      QVERIFY2(ReadAll(s.Path(name.toUtf8().constData())) == ReadAll(replayDir.filePath(name)), f.c_str());
    }
  }

  // The Export dialog's rotating choice is written with its formats, and the replay writes the
  // same files again: the run's own exports and the rotating mode's ote11test.co.* ...
  void aRecordedExportKeepsItsRotatingChoice() {
    struct Case {
      int choice;  // of the dialog's list: none, co, counter
      const char* line;
      std::size_t files;  // the run's five field files, the exports, the rotating mode's
    };
    const Case cases[] = {
        {0, "export vtk,npy", 5 + 7},  // the .vti, 5 .npy and their .json
        {1, "export vtk,npy co", 5 + 7 + 7},
        {2, "export vtk,npy counter", 5 + 7 + 7},
    };
    for (const Case& c : cases) {
      Session s;
      QVERIFY(s.Ready());
      FilesNoted noted(s.window);
      s.model.SetObserver(&noted);
      QTemporaryDir elsewhere;
      QVERIFY(elsewhere.isValid());
      const std::string recordPath = elsewhere.filePath(QStringLiteral("session.txt")).toStdString();
      std::ofstream recordFile(recordPath, std::ios::binary);
      tavora::ActionRecorder recorder(recordFile);
      gui::RecordSession(s.window, recorder);

      FillTe11(s);
      QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
      QVERIFY(s.model.LastOutcome().Ok());
      QVERIFY(ChooseCalculationItem(s, Qt::Key_E));
      gui::ExportDialog* dialog = s.window.Exports();
      QVERIFY(dialog);
      QTRY_VERIFY(dialog->isVisible());
      dialog->RotatingChoice()->setCurrentIndex(c.choice);
      QTest::mouseClick(dialog->Ok(), Qt::LeftButton);
      QTRY_VERIFY(!dialog->isVisible());
      QVERIFY2(s.model.LastOutcome().Ok(), s.model.LastOutcome().Message().c_str());
      recordFile.close();
      QCOMPARE(QString::fromStdString(LastLine(recordPath)), QString::fromLatin1(c.line));
      std::ofstream(recordPath, std::ios::binary | std::ios::app) << "dump\n";

      tavora::DumpExtras extras;
      const std::filesystem::path folder = s.dir.path().toStdString();
      for (const std::filesystem::path& f : noted.files)
        extras.files.push_back(f.lexically_relative(folder).generic_string());
      QCOMPARE(extras.files.size(), c.files);
      QTemporaryDir replayDir;
      QProcess tool;
      tool.start(QStringLiteral(TAVORA_CALC_PATH), {QStringLiteral("replay"), QStringLiteral("--out"), replayDir.path(),
                                                    QString::fromStdString(recordPath)});
      QVERIFY(tool.waitForFinished(120000));
      QCOMPARE(tool.exitCode(), 0);
      const QStringList dumps =
          QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      QCOMPARE(dumps.size(), 1);
      QCOMPARE(dumps.front(), QString::fromStdString(tavora::StateJson(s.model, extras)));
      for (const std::string& f : extras.files) {
        const QString name = QString::fromStdString(f);
        QVERIFY2(ReadAll(s.dir.filePath(name)) == ReadAll(replayDir.filePath(name)), f.c_str());
      }
      if (QTest::currentTestFailed()) {
        qWarning("rotating choice %d", c.choice);
        return;
      }
    }
  }

  // What the recorder can write of this window, the player takes: every menu item, toolbar
  // button and push button of it, and any text its boxes hold (their length is the most the
  // action language takes).
  void whatTheWindowRecordsThePlayerTakes() {
    Session s;
    QVERIFY(s.Ready());
    int items = 0, buttons = 0;
    for (QAction* action : s.window.findChildren<QAction*>()) {
      const std::string name = action->objectName().toStdString();
      const std::string key = action->data().toString().toStdString();
      if (name.rfind("mi", 0) == 0) {
        QVERIFY2(Parses("menu " + name), name.c_str());
        ++items;
      } else if (name.rfind("Toolbar2", 0) == 0 && !key.empty()) {
        QVERIFY2(Parses("toolbar " + key), key.c_str());
      }
    }
    QCOMPARE(items, 12);
    for (QPushButton* button : s.window.findChildren<QPushButton*>()) {
      const std::string name = button->objectName().toStdString();
      if (name.rfind("cmd", 0) != 0) continue;
      QVERIFY2(Parses("click " + name), name.c_str());
      ++buttons;
    }
    QVERIFY(buttons >= 4);
    int boxes = 0;
    for (int i = 0; i < tavora::kControlCount; ++i) {
      const auto c = static_cast<Control>(i);
      QWidget* w = s.window.ControlWidget(c);
      if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
      auto* edit = qobject_cast<QLineEdit*>(w);
      if (!edit) continue;
      ++boxes;
      QVERIFY2(edit->maxLength() == static_cast<int>(tavora::kMaxBoxText), tavora::ControlName(c));
      const std::string full = "set " + std::string(tavora::ControlName(c)) + " " +
                               tavora::EscapeActionText(std::string(tavora::kMaxBoxText, 'x'));
      QVERIFY2(Parses(full), tavora::ControlName(c));
      QVERIFY2(!Parses(full + "x"), tavora::ControlName(c));
    }
    QCOMPARE(boxes, 14);
  }
};

QTEST_MAIN(RecordTest)
#include "record_test.moc"
