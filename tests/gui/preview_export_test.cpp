// The field preview and the exports of the last run.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <cstring>
#include <memory>

#include "fieldrecord/exports.h"
#include "fieldrecord/rotating.h"
#include "fieldrecord/unitpower.h"
#include "gui/exportdialog.h"
#include "gui/previewwindow.h"
#include "gui/progressbox.h"
#include "gui/window_session.h"
#include "preview/fieldpreview.h"

using namespace tavora::testing;

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitWindowTests(); }

  void previewShowsTheLastRunAndSavesItAsPng();
  void exportWritesTheFieldFilesValues();
  void exportWritesTheRotatingMode();
};

QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

void WindowTest::previewShowsTheLastRunAndSavesItAsPng() {
  Session s;
  QVERIFY(s.Ready());
  auto* previewItem = s.window.findChild<QAction*>(QStringLiteral("miPreview"));
  auto* exportItem = s.window.findChild<QAction*>(QStringLiteral("miExport"));
  // Nothing to show before a complete run.
  QVERIFY(!previewItem->isEnabled());
  QVERIFY(!exportItem->isEnabled());
  s.window.ShowPreview();
  QVERIFY(!s.window.Preview());

  FillTe11(s);
  QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
  QVERIFY(previewItem->isEnabled());
  QVERIFY(exportItem->isEnabled());
  QVERIFY(ChooseCalculationItem(s, Qt::Key_P));
  gui::PreviewWindow* preview = s.window.Preview();
  QVERIFY(preview);
  QTRY_VERIFY(preview->isVisible());
  QVERIFY(!preview->isModal());
  const std::shared_ptr<const tavora::FieldRunRecord> run = s.model.LastRun();
  QCOMPARE(preview->Run(), run.get());
  // Drawn on a thread of its own: the window has answered before the picture comes.
  QVERIFY(!preview->Drawn());
  QTRY_VERIFY(preview->Drawn());
  const QImage first = tavora::RenderFieldPreview(*run);
  QCOMPARE(Rgb32(preview->Image()), Rgb32(first));
  // The whole picture in view: at its full size where the screen has room for the window,
  // else scaled down into the window, which stays on the screen.
  const QRect screen = preview->screen()->availableGeometry();
  QVERIFY(screen.contains(preview->frameGeometry()));
  const QSize room = preview->Picture()->contentsRect().size();
  const QSize shown = preview->Picture()->pixmap().size();
  QVERIFY2(shown.width() <= room.width() && shown.height() <= room.height(),
           qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
  if (screen.width() >= 1240 && screen.height() >= 900) {
    QCOMPARE(Rgb32(preview->Picture()->pixmap().toImage()), Rgb32(first));
  } else {
    QVERIFY(shown.width() == room.width() || shown.height() == room.height());
    QVERIFY(std::abs(shown.width() * 2 - shown.height() * 3) <= 3);  // the picture's 3 : 2
  }
  QCOMPARE(preview->windowTitle(),
           QStringLiteral("Field Preview - OTE11 - ") + QString::fromStdString(tavora::CheckUnitPower(*run).text));

  // Modeless: the main window takes input, and a new run (from the toolbar) shows in the
  // open preview.
  Type(s, Control::txtPhase, QStringLiteral("75"));
  QTest::mouseClick(s.window.Toolbar()->widgetForAction(s.window.Toolbar()->actions()[7]), Qt::LeftButton);
  const std::shared_ptr<const tavora::FieldRunRecord> second = s.model.LastRun();
  QVERIFY(second && second != run);
  QCOMPARE(preview->Run(), second.get());
  QVERIFY(!preview->Drawn());
  QTRY_VERIFY(preview->Drawn());
  QCOMPARE(Rgb32(preview->Image()), Rgb32(tavora::RenderFieldPreview(*second)));
  QVERIFY(Rgb32(preview->Image()) != Rgb32(first));  // the phase moved the maps

  // Save PNG proposes the run's picture beside its field files, and writes the picture.
  const QString target = s.Path("chosen.png");
  QString proposed;
  QTimer::singleShot(0, [&] {
    QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    proposed = d->selectedFiles().value(0);
    d->selectFile(target);
    static_cast<QDialog*>(d)->accept();
  });
  QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("cmdSavePng")), Qt::LeftButton);
  QCOMPARE(QFileInfo(proposed).absoluteFilePath(), QFileInfo(s.Path("ote11test.png")).absoluteFilePath());
  QCOMPARE(Rgb32(QImage(target)), Rgb32(preview->Image()));
  QCOMPARE(preview->Status()->text(), QStringLiteral("Saved ") + target);
  // A file that cannot be written is named in red.
  QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("taken.png")));
  QVERIFY(!preview->SavePicture(s.Path("taken.png")));
  QVERIFY(preview->Status()->text().contains(QStringLiteral("taken.png")));
  QCOMPARE(preview->Status()->palette().color(QPalette::WindowText), QColor(255, 0, 0));

  // Asked again, the same window; a cut-off run leaves nothing to show, and the items grey.
  QVERIFY(ChooseCalculationItem(s, Qt::Key_P));
  QCOMPARE(s.window.Preview(), preview);
  Type(s, Control::txtFrequency, QStringLiteral("5"));
  QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
  QVERIFY(!s.model.LastRun());
  QVERIFY(!previewItem->isEnabled());
  QVERIFY(!exportItem->isEnabled());
}

// The numbers of a field file's lines, "re,im" each, in file order.
std::vector<float> FieldFileValues(const QString& path) {
  std::vector<float> values;
  const QList<QByteArray> lines = ReadAll(path).split('\n');
  // The header line and the trailer line are not values.
  for (qsizetype k = 1; k + 2 < lines.size(); ++k) {
    for (const QByteArray& part : lines[k].trimmed().split(',')) values.push_back(part.toFloat());
  }
  return values;
}

// The little-endian float32 pairs of a complex64 .npy file, after its header.
std::vector<float> NpyValues(const QByteArray& file) {
  if (!file.startsWith("\x93NUMPY\x01\x00")) return {};
  const int headerLength = static_cast<unsigned char>(file[8]) | static_cast<unsigned char>(file[9]) << 8;
  const QByteArray data = file.mid(10 + headerLength);
  std::vector<float> values(static_cast<size_t>(data.size()) / sizeof(float));
  std::memcpy(values.data(), data.constData(), values.size() * sizeof(float));
  return values;
}

void WindowTest::exportWritesTheFieldFilesValues() {
  Session s;
  QVERIFY(s.Ready());
  FillTe11(s);
  QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
  const std::shared_ptr<const tavora::FieldRunRecord> run = s.model.LastRun();
  QVERIFY(run);

  // Both exports, as the dialog offers them.
  QVERIFY(ChooseCalculationItem(s, Qt::Key_E));
  gui::ExportDialog* dialog = s.window.Exports();
  QVERIFY(dialog);
  QTRY_VERIFY(dialog->isVisible());
  QVERIFY(dialog->isModal());
  QVERIFY(dialog->Box(0)->isChecked() && dialog->Box(1)->isChecked());
  QTest::mouseClick(dialog->Ok(), Qt::LeftButton);
  QTRY_VERIFY(!dialog->isVisible());

  QCOMPARE(ReadAll(s.Path("ote11test.vti")), QByteArray::fromStdString(tavora::VtiContent(*run)));
  for (const QString& field : kTeFiles) {
    const QString npy = s.dir.filePath(field + QStringLiteral(".npy"));
    const QByteArray content = ReadAll(npy);
    QVERIFY2(!content.isEmpty(), qPrintable(npy));
    // The field file's numbers, value for value, in its order: [i, j] at line i * N + j.
    const std::vector<float> values = NpyValues(content);
    QCOMPARE(values.size(), size_t{2 * 16 * 16});
    QVERIFY2(values == FieldFileValues(s.dir.filePath(field)), qPrintable(npy));
  }
  QCOMPARE(QString::fromStdString(s.model.Progress().drawing->text),
           QStringLiteral("Exported ote11test.vti and 5 NumPy files"));

  // Only the arrays; the choice is kept for the next time.
  QFile::remove(s.Path("ote11test.vti"));
  QVERIFY(ChooseCalculationItem(s, Qt::Key_E));
  QTRY_VERIFY(dialog->isVisible());
  QTest::mouseClick(dialog->Box(0), Qt::LeftButton);
  QTest::mouseClick(dialog->Ok(), Qt::LeftButton);
  QVERIFY(!QFile::exists(s.Path("ote11test.vti")));
  QCOMPARE(QString::fromStdString(s.model.Progress().drawing->text), QStringLiteral("Exported 5 NumPy files"));
  // Unchecking both leaves nothing to press.
  QVERIFY(ChooseCalculationItem(s, Qt::Key_E));
  QTRY_VERIFY(dialog->isVisible());
  QVERIFY(!dialog->Box(0)->isChecked());
  QTest::mouseClick(dialog->Box(1), Qt::LeftButton);
  QVERIFY(!dialog->Ok()->isEnabled());
  QTest::mouseClick(dialog->Box(0), Qt::LeftButton);

  // A file in the way: the red message of the progress box names it.
  QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("ote11test.vti")));
  QTest::mouseClick(dialog->Ok(), Qt::LeftButton);
  QVERIFY(s.model.Progress().drawing);
  QVERIFY2(s.model.Progress().drawing->text.find("ote11test.vti") != std::string::npos,
           s.model.Progress().drawing->text.c_str());
  QCOMPARE(s.model.Progress().drawing->colour, tavora::kRed);
  // Out of the way again, the export goes through and its report replaces the message.
  QVERIFY(QDir(s.dir.path()).rmdir(QStringLiteral("ote11test.vti")));
  QVERIFY(ChooseCalculationItem(s, Qt::Key_E));
  QTRY_VERIFY(dialog->isVisible());
  QTest::mouseClick(dialog->Ok(), Qt::LeftButton);
  QCOMPARE(QString::fromStdString(s.model.Progress().drawing->text), QStringLiteral("Exported ote11test.vti"));
  QCOMPARE(s.model.Progress().drawing->colour, tavora::kBlack);
  QCOMPARE(ReadAll(s.Path("ote11test.vti")), QByteArray::fromStdString(tavora::VtiContent(*run)));
}

// The rotating choice writes the rotating mode's exports beside the run's, the values of
// (O +- j X) / sqrt(2) from the run and its other variant; for m = 0 it is disabled and says why.
void WindowTest::exportWritesTheRotatingMode() {
  struct Case {
    const char* m;
    const char* frequency;
    int choice;          // 0 none, 1 co, 2 counter
    const char* suffix;  // of the rotating files, or nullptr for none
    bool enabled;
  };
  const Case cases[] = {
      {"1", "10", 1, "co", true},
      {"1", "10", 2, "counter", true},
      {"1", "10", 0, nullptr, true},
      {"0", "25", 1, nullptr, false},  // chosen before, but m = 0 has no rotating mode
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    FillTe11(s, c.frequency);
    Type(s, Control::txtAzimuthalModeNumber, QString::fromLatin1(c.m));
    QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
    const std::shared_ptr<const tavora::FieldRunRecord> run = s.model.LastRun();
    QVERIFY(run);
    QVERIFY(ChooseCalculationItem(s, Qt::Key_E));
    gui::ExportDialog* dialog = s.window.Exports();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->RotatingChoice()->isEnabled(), c.enabled);
    QCOMPARE(dialog->RotatingChoice()->toolTip().contains(QStringLiteral("m = 0")), !c.enabled);
    dialog->RotatingChoice()->setCurrentIndex(c.choice);
    QTest::mouseClick(dialog->Ok(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());

    const QString base = QStringLiteral("ote") + QLatin1String(c.m) + QStringLiteral("1test");
    QCOMPARE(ReadAll(s.dir.filePath(base + QStringLiteral(".vti"))),
             QByteArray::fromStdString(tavora::VtiContent(*run)));
    for (const char* word : {"co", "counter"}) {
      const bool wanted = c.suffix && std::strcmp(word, c.suffix) == 0;
      QCOMPARE(QFile::exists(s.dir.filePath(base + QLatin1Char('.') + QLatin1String(word) + QStringLiteral(".vti"))),
               wanted);
      QCOMPARE(QFile::exists(s.dir.filePath(base + QLatin1Char('.') + QLatin1String(word) + QStringLiteral(".ex.npy"))),
               wanted);
    }
    if (c.suffix) {
      tavora::FieldRunRecord other;
      std::string error;
      QVERIFY2(tavora::RecordOtherVariant(run->inputs, 2, other, error), error.c_str());
      const std::optional<tavora::FieldRunRecord> rotating =
          tavora::RotatingRecord(*run, other, c.choice == 1 ? tavora::Rotation::Co : tavora::Rotation::Counter);
      QVERIFY(rotating);
      QCOMPARE(ReadAll(s.dir.filePath(base + QLatin1Char('.') + QLatin1String(c.suffix) + QStringLiteral(".vti"))),
               QByteArray::fromStdString(tavora::VtiContent(*rotating)));
      QCOMPARE(QString::fromStdString(s.model.Progress().drawing->text),
               QStringLiteral("Exported %1.vti, %1.%2.vti and 10 NumPy files").arg(base, QLatin1String(c.suffix)));
      // The rotating mode's own power check, on the box under the files written.
      QCOMPARE(s.window.Picture()->toolTip(), QString::fromStdString(s.model.Progress().drawing->text) +
                                                  QStringLiteral("\n%1-rotating ").arg(QLatin1String(c.suffix)) +
                                                  QString::fromStdString(tavora::CheckUnitPower(*rotating).text));
    }
    if (QTest::currentTestFailed()) {
      qWarning("m = %s, choice %d", c.m, c.choice);
      return;
    }
  }
}

QTEST_MAIN(WindowTest)
#include "preview_export_test.moc"
