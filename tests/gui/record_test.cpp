// tavora --record: a session driven through the real window, written down as it happens,
// and played again by tavora-calc replay into a fresh folder: the same state, the same files.
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <fstream>

#include "app/actions.h"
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
    QVERIFY(s.model.LastOutcome().ok);
    recordFile << "dump\n";
    recordFile.close();

    tavora::DumpExtras extras;
    const std::filesystem::path folder = s.dir.path().toStdString();
    for (const std::filesystem::path& f : noted.files)
      extras.files.push_back(f.lexically_relative(folder).generic_string());
    extras.help = s.shell.help;
    extras.about = s.shell.about;
    QCOMPARE(extras.files.size(), size_t{11});  // the parameter file and two runs of five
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
};

QTEST_MAIN(RecordTest)
#include "record_test.moc"
