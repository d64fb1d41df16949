// The window driven as a user drives it: real widgets on the offscreen platform, keys and
// mouse clicks through Qt Test, and fakes for the help, the About window, the end of the
// program and the file-open dialog where the real ones would get in the way.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "common/numtext.h"
#include "fieldview/exports.h"
#include "fieldview/unitpower.h"
#include "gui/aboutwindow.h"
#include "gui/exportdialog.h"
#include "gui/helpwindow.h"
#include "gui/look.h"
#include "gui/mainwindow.h"
#include "gui/modechartdialog.h"
#include "gui/platform.h"
#include "gui/previewwindow.h"
#include "gui/progressbox.h"
#include "modemath/eigenvalue.h"
#include "modemath/modechart.h"
#include "preview/fieldpreview.h"

using tavora::Control;
using tavora::MainFormModel;
namespace gui = tavora::gui;

namespace {

// Counts the calls instead of acting on them, so a case can press F1, Ctrl+B or Ctrl+X and then
// compare a counter. Because Quit only counts, the test keeps running after it.
struct FakeShell : tavora::Shell {
  void OpenHelp() override { ++help; }
  void ShowAbout() override { ++about; }
  void Quit() override { ++quit; }
  int help = 0, about = 0, quit = 0;
};

// Stands in for the modal file dialog: Show returns at once with whatever the test put in next,
// and keeps each request so that title and filter can be checked afterwards. The answer stays set,
// so a second Show would give the same file again.
struct FakeDialog : tavora::FileOpenDialog {
  std::optional<std::string> Show(const tavora::FileDialogRequest& r) override {
    requests.push_back(r);
    return next;
  }
  std::optional<std::string> next;  // the file the user chooses; nothing is Cancel
  std::vector<tavora::FileDialogRequest> requests;
};

// A freshly started program: the model, the window over it, fakes for the platform, and a
// scratch folder as the working directory.
struct Session {
  // The order of these members matters. The window is built over the model, so the model has to
  // come first. Destruction runs backwards: the window goes while the model still exists, and the
  // scratch folder is removed last.
  QTemporaryDir dir;
  MainFormModel model;
  FakeShell shell;
  FakeDialog dialog;
  gui::MainWindow window{model};

  // The fakes are set before the window is shown, so no command a test sends can reach the model
  // without them. activateWindow only asks for activation; Ready waits until it has happened.
  Session() {
    model.SetWorkingDirectory(dir.path().toStdString());
    model.SetShell(&shell);
    model.SetFileOpenDialog(&dialog);
    window.show();
    window.activateWindow();
  }
  // Tests that send keys or set the focus call this first, since focus and shortcuts need an
  // active window. It also fails when the scratch folder could not be made. Tests that only read
  // properties can do without it.
  bool Ready() { return dir.isValid() && QTest::qWaitForWindowActive(&window); }

  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // The cast gives null when the control is not a line edit. Shown relies on that to tell boxes
  // from labels; other callers have to name a control that really is a box.
  QLineEdit* Box(Control c) const { return qobject_cast<QLineEdit*>(window.ControlWidget(c)); }
  QLabel* Label(Control c) const { return qobject_cast<QLabel*>(window.ControlWidget(c)); }
  QComboBox* Combo() const { return window.findChild<QComboBox*>(QStringLiteral("cboPolarization")); }
  QPushButton* Button(const char* name) const { return window.findChild<QPushButton*>(QString::fromLatin1(name)); }
  // The combo is answered first because it is neither a line edit nor a label. What remains is
  // tried as a box and then read as a label.
  QString Shown(Control c) const {
    if (c == Control::cboPolarization) return Combo()->currentText();
    if (QLineEdit* e = Box(c)) return e->text();
    return Label(c)->text();
  }
};

// Every control shows what the model holds.
void CheckMirrored(const Session& s) {
  // Casting 0 to kControlCount - 1 walks the whole enumeration. A mismatch names the control and
  // marks the test as failed, but QVERIFY2 returns from this helper alone, so the calling test
  // carries on after the call.
  for (int i = 0; i < tavora::kControlCount; ++i) {
    const auto c = static_cast<Control>(i);
    QVERIFY2(s.Shown(c) == QString::fromStdString(s.model.Text(c)), tavora::ControlName(c));
  }
}

// Empties a box with the keyboard and types text into it, one key at a time.
void Type(Session& s, Control c, const QString& text) {
  // The keys go through the widget, so the model sees each intermediate text, as it would from a
  // user. The cursor is put at the end first, because Backspace removes only what stands before
  // it. The box must be editable: the loop runs until it is empty. An empty text just clears the
  // box.
  QLineEdit* edit = s.Box(c);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_End);
  while (!edit->text().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// Opens the polarization list and clicks its entry.
void Pick(Session& s, int index) {
  // The index is the position in the list: 0 is OTE, 1 is OTM and 3 is XTM. Picking an entry
  // counts even when the combo already shows its text, as it does for OTE in a fresh session.
  QComboBox* combo = s.Combo();
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  QTRY_VERIFY(view->isVisible());
  const QRect item = view->visualRect(view->model()->index(index, 0));
  // The pointer is moved onto the entry before the click, as a real mouse would be, so that the
  // popup has the entry under the pointer when the button goes down.
  QTest::mouseMove(view->viewport(), item.center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
  QTRY_VERIFY(!view->isVisible());
}

// The inputs of the fundamental mode TE11 in a guide of 20 mm at 10 GHz on a grid of 16.
void FillTe11(Session& s, const char* frequency = "10") {
  // Starts with the pick because the eigenvalue lookup needs a polarization; typing m and n
  // afterwards then fills the eigenvalue box by itself, and no step here types that value.
  Pick(s, 0);
  Type(s, Control::txtAzimuthalModeNumber, QStringLiteral("1"));
  Type(s, Control::txtRadialModeNumber, QStringLiteral("1"));
  Type(s, Control::txtSubName, QStringLiteral("Test"));
  Type(s, Control::txtFrequency, QString::fromLatin1(frequency));
  Type(s, Control::txtRealWGDiameter, QStringLiteral("20"));
  Type(s, Control::txtScreenSize, QStringLiteral("16"));
  // The grid points are numbered 0 to 15, so the middle is (16 - 1) / 2 = 7.5. With the same
  // number as radius the guide just reaches the outermost points.
  Type(s, Control::txtWGRadius, QStringLiteral("7.5"));
  Type(s, Control::txtWGCenterX, QStringLiteral("7.5"));
  Type(s, Control::txtWGCenterY, QStringLiteral("7.5"));
  Type(s, Control::txtPhase, QStringLiteral("30"));
  Type(s, Control::txtDistance, QStringLiteral("10"));
}

// The expected text for the eigenvalue box, taken straight from the lookup function without the
// window. Fifteen significant digits match what the box shows, as in 1.84118378134066. A mode that
// yields no number gives an empty text.
QString TableEigenValue(const char* polarization, double m, double n) {
  tavora::Value u;
  tavora::FindEigenValueUmn(polarization, m, n, u);
  return u.IsNumber() ? QString::number(u.Number(), 'g', 15) : QString();
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that
// compare two results also have to make sure that one of them has content.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The name is the polarization, m, n and the sub name in lower case: OTE, 1, 1 and Test give
// ote11test. The extension is the field component. There is no ez file, since a TE mode has no
// electric field along the guide.
const QStringList kTeFiles = {QStringLiteral("ote11test.ex"), QStringLiteral("ote11test.ey"),
                              QStringLiteral("ote11test.hx"), QStringLiteral("ote11test.hy"),
                              QStringLiteral("ote11test.hz")};

// The offscreen platform tells of every window feature it lacks; that says nothing here.
QtMessageHandler defaultHandler = nullptr;
// Drops a message only when it is a warning and starts with this text. The rest goes to the
// handler that was installed before, which initTestCase has stored, so real warnings still show.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
  defaultHandler(type, context, message);
}

// Cuts off the alpha byte, which QColor::rgb sets to 0xFF. Pixels read from images are masked in
// the same way before they are compared with this value.
QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }
// The colour a NOT-XOR pen leaves on a background. Where both colours are equal the XOR is 0 and
// the result is white, which is why text in the bar's own colour turns white under the bar.
QRgb NotXor(QRgb background, QRgb colour) { return ~(background ^ colour) & 0xFFFFFF; }

}  // namespace

// Each test builds its own Session, so boxes, files and counters do not carry over from one test
// to the next. What they share is the message handler and the application's look, both set once in
// initTestCase.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    defaultHandler = qInstallMessageHandler(QuietHandler);
    // The look is applied to the whole application before the first window exists. The cast needs
    // a QApplication, which QTEST_MAIN creates.
    gui::ApplyTavoraLook(*qobject_cast<QApplication*>(QCoreApplication::instance()));
  }

  void looksAsDesigned();
  void menusHaveTheirCaptionsKeysAndSeparators();
  void typingLooksUpAtEveryKeystroke();
  void typedComboTextIsNoPick();
  void buttonsRunTheirCommands();
  void menuShortcutsWinOverTheFocusedBox();
  void accessKeysOpenTheMenus();
  void toolbarKeysAndGaps();
  void calculationWritesFiveFilesAndPaintsProgress();
  void cutOffModeIsReportedInRed();
  void progressPaintingUsesTheNotXorPen();
  void doubleClickOnProgressEndsTheProgram();
  void aboutWindowIsModelessAndReused();
  void helpOpensOnItsContents();
  void fileDialogOffersTheFiltersAndReturnsThePath();
  void modeChartListsThePropagatingModesByFallingCutoff();
  void modeChartDoubleClickPicksTheMode();
  void modeChartExplainsMissingNumbers();
  void previewShowsTheLastRunAndSavesItAsPng();
  void unitPowerCheckFollowsTheRun();
  void exportWritesTheFieldFilesValues();
};

void WindowTest::looksAsDesigned() {
  Session s;
  QVERIFY(s.Ready());
  QCOMPARE(s.window.objectName(), QStringLiteral("Onde"));
  QCOMPARE(s.window.windowTitle(), QStringLiteral("Tavora EM-FIELD CAL FOR CIRCULAR SMOOTH WAVEGUIDE"));
  // 9480 x 5655 twips under the menu bar, 15 twips to the pixel.
  QCOMPARE(s.window.centralWidget()->size(), QSize(632, 377));
  QCOMPARE(s.window.centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 192));
  // QFontInfo tells which font is really used, not which one was asked for, so this fails when the
  // family is not available and Qt has put another in its place.
  QCOMPARE(QFontInfo(s.window.font()).family(), QStringLiteral("IPAPGothic"));
  QCOMPARE(s.window.font().pointSizeF(), 9.75);

  // The white two-pixel line along the top edge, under the menu bar.
  const QImage client = s.window.centralWidget()->grab().toImage();
  QCOMPARE(client.pixelColor(0, 0), QColor(Qt::white));
  QCOMPARE(client.pixelColor(0, 1), QColor(Qt::white));
  QCOMPARE(client.pixelColor(0, 2), QColor(192, 192, 192));

  struct Frame {
    const char* name;
    const char* caption;
    QRect place;
  };
  // The frames are stacked with gaps of 3 pixels: the first ends at 32 + 73 = 105 and the next
  // starts at 108, then 177 and 180, then 293 and 296. A change of one height moves every frame
  // below it.
  const Frame frames[] = {
      {"Frame2", "Mode", {12, 32, 601, 73}},
      {"Frame1", "Parameter File", {12, 108, 601, 69}},
      {"Frame3", "Frequency, Waveguide, Sampling etc.", {12, 180, 601, 113}},
      {"Frame4", "Cutoff and WG Wavelengths, Field Calculation", {12, 296, 601, 73}},
  };
  for (const Frame& f : frames) {
    auto* box = s.window.findChild<QGroupBox*>(QString::fromLatin1(f.name));
    QVERIFY2(box, f.name);
    QCOMPARE(box->title(), QString::fromLatin1(f.caption));
    QCOMPARE(box->geometry(), f.place);
    QCOMPARE(box->palette().color(QPalette::Text), QColor(255, 0, 0));
  }

  // Every control at its place in its frame (pixels from twips), with its caption.
  struct Place {
    const char* frame;
    const char* name;
    const char* caption;  // nullptr: not a fixed caption
    QRect place;
  };
  const Place places[] = {
      {"Frame2", "lblPolarization", "Polarization", {16, 20, 70, 16}},
      {"Frame2", "cboPolarization", nullptr, {100, 16, 71, 21}},
      {"Frame2", "lblPolarizationResult", nullptr, {180, 16, 33, 17}},
      {"Frame2", "lblAzimuthalModeNumber", "Azimuthal Mode Number", {220, 16, 138, 17}},
      {"Frame2", "txtAzimuthalModeNumber", nullptr, {364, 16, 33, 19}},
      {"Frame2", "txtRadialModeNumber", nullptr, {528, 16, 33, 19}},
      {"Frame2", "lblEigenValue", "Eigen Value Umn", {48, 44, 117, 16}},
      {"Frame2", "txtEigenValueUmn", nullptr, {192, 40, 141, 22}},
      {"Frame2", "cmdFindUmn", "Find Umn", {348, 40, 121, 21}},
      {"Frame1", "lblSubName", "Sub Name", {40, 20, 77, 17}},
      {"Frame1", "txtSubName", nullptr, {128, 20, 137, 19}},
      {"Frame1", "cmdMakeFileName", "Make File Name", {284, 16, 273, 21}},
      {"Frame1", "lblFileName", "File Name", {36, 44, 81, 17}},
      {"Frame1", "txtOpenNewFile", nullptr, {128, 40, 429, 20}},
      {"Frame3", "lblFrequency", "Frequency (GHz)", {56, 24, 116, 16}},
      {"Frame3", "txtFrequency", nullptr, {188, 24, 57, 20}},
      {"Frame3", "txtRealWGDiameter", nullptr, {188, 44, 57, 19}},
      {"Frame3", "lblWGCenterX", "WG Center X (ex.31.5, 63.5)", {8, 64, 165, 16}},
      {"Frame3", "txtWGCenterX", nullptr, {188, 64, 57, 19}},
      {"Frame3", "lblPhase", "Phase (Lag Deg)", {52, 84, 117, 17}},
      {"Frame3", "txtPhase", nullptr, {188, 84, 57, 20}},
      {"Frame3", "lblScreenSize", "Screen Size NxN (64,128)", {300, 24, 149, 17}},
      {"Frame3", "txtScreenSize", nullptr, {460, 20, 57, 19}},
      {"Frame3", "lblWGRadius", "WG Radius", {312, 44, 137, 16}},
      {"Frame3", "txtWGRadius", nullptr, {460, 40, 57, 20}},
      {"Frame3", "lblWGCenterY", "WG Center Y (ex.31.5,63.5)", {280, 64, 169, 16}},
      {"Frame3", "txtWGCenterY", nullptr, {460, 60, 57, 20}},
      {"Frame3", "lblDistance", "Distance (mm)", {356, 84, 89, 17}},
      {"Frame3", "txtDistance", nullptr, {460, 80, 57, 19}},
      {"Frame4", "Label3", "WG Wavelength (mm)", {232, 20, 121, 17}},
      {"Frame4", "lblCutoff", nullptr, {172, 20, 45, 17}},
      {"Frame4", "lblWGwavelength", nullptr, {360, 20, 93, 17}},
      {"Frame4", "cmdLambdacg", "\u03BBc,  \u03BBg", {480, 12, 89, 25}},
      {"Frame4", "cmdCal", "Calculation", {20, 40, 121, 21}},
      {"Frame4", "Picture1", nullptr, {164, 40, 405, 21}},
  };
  for (const Place& p : places) {
    auto* w = s.window.findChild<QWidget*>(QString::fromLatin1(p.name));
    QVERIFY2(w, p.name);
    // A widget's geometry is relative to its parent, so the numbers in the table mean something
    // only once the parent frame is known to be the right one.
    QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(p.frame));
    QCOMPARE(w->geometry(), p.place);
    if (!p.caption) continue;
    const QString caption = QString::fromUtf8(p.caption);
    // A row with a caption must be a label or a push button. Anything else would fall through to
    // the button cast and give null, so such a control needs nullptr as its caption.
    if (auto* label = qobject_cast<QLabel*>(w)) {
      QCOMPARE(label->text(), caption);
      QVERIFY(label->alignment() & Qt::AlignRight);  // labels that name a field
    } else {
      QCOMPARE(qobject_cast<QPushButton*>(w)->text(), caption);
    }
  }
  // The result labels are underlined, the combo's text is blue.
  for (const char* line : {"lblPolarizationResultLine", "lblCutoffLine", "lblWGwavelengthLine"}) {
    QVERIFY2(s.window.findChild<QWidget*>(QString::fromLatin1(line)), line);
  }
  // The underline is a widget of its own, one pixel high. lblCutoff covers rows 20 to 36 of the
  // frame, so a line at y = 36 with the same x and width lies on the label's last row.
  QCOMPARE(s.window.findChild<QWidget*>(QStringLiteral("lblCutoffLine"))->geometry(), QRect(172, 36, 45, 1));
  QCOMPARE(s.Combo()->lineEdit()->palette().color(QPalette::Text), QColor(0, 0, 255));

  // The state at start: the list filled, its text OTE but no pick, one blank in the
  // distance box and the cutoff label.
  QCOMPARE(s.Combo()->count(), 4);
  QCOMPARE(s.Combo()->itemText(3), QStringLiteral("XTM"));
  QVERIFY(s.Combo()->isEditable());
  // The text of the list and the picked polarization are two separate things: the combo shows OTE
  // from the start, while the result label stays empty until an entry is really picked.
  QCOMPARE(s.Combo()->currentText(), QStringLiteral("OTE"));
  QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QString());
  QCOMPARE(s.Box(Control::txtDistance)->text(), QStringLiteral(" "));
  QCOMPARE(s.Label(Control::lblCutoff)->text(), QStringLiteral(" "));
  CheckMirrored(s);
}

void WindowTest::menusHaveTheirCaptionsKeysAndSeparators() {
  Session s;
  struct Menu {
    const char* name;
    const char* caption;
    QStringList items;  // "name|caption|shortcut", "-" for a separator
  };
  const Menu menus[] = {
      {"menFile",
       "File (&F)",
       {"miNewFile|New... (&N)|Ctrl+N", "miOpenFIle|Open... (&O)|Ctrl+O", "-", "miSave|Auto Save (&S)|Ctrl+S",
        "miSaveAs|Save As File Name (&A)|Ctrl+A", "-", "miQuit|Exit (&X)|Ctrl+X"}},
      {"miCal",
       "Calculation (&C)",
       {"miFindUmn|Find Umn (&U)|Ctrl+U", "-", "miCalc|EM Cal (&M)|Ctrl+M", "-", "miModeChart|Mode Chart... (&H)|",
        "miPreview|Field Preview... (&P)|", "miExport|Export... (&E)|"}},
      {"menHelp", "Help(&H)", {"miContents|Contents (&T)|F1", "miAbout|About (&B)|Ctrl+B"}},
  };
  const QList<QAction*> bar = s.window.menuBar()->actions();
  // Checked before the loop, which uses the position in the menu bar as index into menus.
  QCOMPARE(bar.size(), 3);
  for (qsizetype i = 0; i < bar.size(); ++i) {
    QMenu* menu = bar[i]->menu();
    QCOMPARE(menu->objectName(), QString::fromLatin1(menus[i].name));
    QCOMPARE(menu->title(), QString::fromLatin1(menus[i].caption));
    QStringList items;
    for (QAction* a : menu->actions()) {
      // An entry without a shortcut ends in a bare bar, as in "miExport|Export... (&E)|". The
      // default form of toString is the portable one, so the key names do not depend on the
      // system's language.
      items << (a->isSeparator() ? QStringLiteral("-")
                                 : a->objectName() + u'|' + a->text() + u'|' + a->shortcut().toString());
    }
    QCOMPARE(items, menus[i].items);
  }
}

void WindowTest::typingLooksUpAtEveryKeystroke() {
  Session s;
  QVERIFY(s.Ready());
  // Before a pick the label is empty and the lookup finds nothing.
  Type(s, Control::txtAzimuthalModeNumber, QStringLiteral("1"));
  Type(s, Control::txtRadialModeNumber, QStringLiteral("1"));
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QString());

  Pick(s, 0);
  QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QStringLiteral("OTE"));
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTE", 1, 1));
  // The line above takes its expected value from the same table as the program. This literal pins
  // the number itself, so a wrong table entry cannot agree with itself unnoticed.
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QStringLiteral("1.84118378134066"));

  // "12" typed into m: "1" looks up (1, 1), then "12" looks up (12, 1).
  Type(s, Control::txtAzimuthalModeNumber, QString());
  // Sent as single keys rather than through Type, so that the state between the two can be looked
  // at: after the first key m is 1, after the second it is 12.
  QTest::keyClick(s.Box(Control::txtAzimuthalModeNumber), Qt::Key_1);
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTE", 1, 1));
  QTest::keyClick(s.Box(Control::txtAzimuthalModeNumber), Qt::Key_2);
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTE", 12, 1));
  // Guards the check above: if both modes had the same eigenvalue, a lookup that missed the second
  // key would pass too.
  QVERIFY(TableEigenValue("OTE", 12, 1) != TableEigenValue("OTE", 1, 1));

  // A pick of another entry looks up the other family.
  Pick(s, 1);
  QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QStringLiteral("OTM"));
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTM", 12, 1));

  // Editing the frequency clears the wavelengths; the phase does not.
  Type(s, Control::txtRealWGDiameter, QStringLiteral("20"));
  Type(s, Control::txtFrequency, QStringLiteral("100"));
  QTest::mouseClick(s.Button("cmdLambdacg"), Qt::LeftButton);
  // Trimmed because the cutoff label starts out with one blank, which would otherwise count as a
  // result.
  QVERIFY(!s.Label(Control::lblCutoff)->text().trimmed().isEmpty());
  Type(s, Control::txtPhase, QStringLiteral("5"));
  QVERIFY(!s.Label(Control::lblCutoff)->text().trimmed().isEmpty());
  // One more digit turns 100 into 1000. A single keystroke is enough to make the wavelengths out
  // of date, so both labels have to be emptied at once.
  QTest::keyClick(s.Box(Control::txtFrequency), Qt::Key_0);
  // Cleared means an empty text here, not the single blank the label holds at the start.
  QCOMPARE(s.Label(Control::lblCutoff)->text(), QString());
  QCOMPARE(s.Label(Control::lblWGwavelength)->text(), QString());
  CheckMirrored(s);
}

void WindowTest::typedComboTextIsNoPick() {
  Session s;
  QVERIFY(s.Ready());
  Pick(s, 0);
  Type(s, Control::txtAzimuthalModeNumber, QStringLiteral("1"));
  Type(s, Control::txtRadialModeNumber, QStringLiteral("1"));
  const QString eigen = s.Box(Control::txtEigenValueUmn)->text();

  QLineEdit* edit = s.Combo()->lineEdit();
  s.Combo()->setFocus();
  QTest::keyClick(edit, Qt::Key_End);
  // Three presses, one for each letter of OTE. The combo's line edit is worked directly, since
  // Type takes a Control whose widget is a line edit.
  for (int i = 0; i < 3; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QStringLiteral("XTM"));
  // By default an editable QComboBox adds the typed text to its list on Enter and reports it as
  // activated. The checks below make sure that neither the label, the eigenvalue nor the number of
  // entries changes.
  QTest::keyClick(edit, Qt::Key_Return);  // Enter is no pick either
  QCOMPARE(s.model.Text(Control::cboPolarization), std::string("XTM"));
  QCOMPARE(edit->text(), QStringLiteral("XTM"));
  QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QStringLiteral("OTE"));
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), eigen);
  QCOMPARE(s.Combo()->count(), 4);  // nothing was added to the list
  CheckMirrored(s);
}

void WindowTest::buttonsRunTheirCommands() {
  Session s;
  QVERIFY(s.Ready());
  FillTe11(s);

  // Find Umn replaces a value typed by hand with the table's.
  Type(s, Control::txtEigenValueUmn, QStringLiteral("2"));
  QTest::mouseClick(s.Button("cmdFindUmn"), Qt::LeftButton);
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QStringLiteral("1.84118378134066"));

  QTest::mouseClick(s.Button("cmdMakeFileName"), Qt::LeftButton);
  QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), QStringLiteral("ote11test.pfc"));

  // The wavelengths, black while the mode travels, dark blue "Evanecent Wave" when cut off.
  QTest::mouseClick(s.Button("cmdLambdacg"), Qt::LeftButton);
  // With u = 1.84118378 and D = 20 the cutoff wavelength is π·20 / u = 34.12579 mm. At 10 GHz λ is
  // 29.97925 mm, below the cutoff, so the mode travels, and λ / sqrt(1 - (λ / λc)²) gives the
  // 62.75056 mm of the next line.
  QCOMPARE(s.Label(Control::lblCutoff)->text(), QStringLiteral("34.12579"));
  QCOMPARE(s.Label(Control::lblWGwavelength)->text(), QStringLiteral("62.75056"));
  QCOMPARE(s.Label(Control::lblWGwavelength)->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  // At 5 GHz λ is 59.96 mm, longer than the cutoff of 34.13 mm, so the mode is cut off. Typing the
  // frequency empties both labels, so the button has to be pressed again.
  Type(s, Control::txtFrequency, QStringLiteral("5"));
  QTest::mouseClick(s.Button("cmdLambdacg"), Qt::LeftButton);
  QCOMPARE(s.Label(Control::lblWGwavelength)->text(), QStringLiteral("Evanecent Wave"));
  QCOMPARE(s.Label(Control::lblWGwavelength)->palette().color(QPalette::WindowText), QColor(0, 0, 192));
  // The cutoff depends on the guide and the mode alone, so it is the same number at both
  // frequencies.
  QCOMPARE(s.Label(Control::lblCutoff)->text(), QStringLiteral("34.12579"));
  // A result longer than its place is shown whole.
  QVERIFY(s.Label(Control::lblWGwavelength)->width() >= s.Label(Control::lblWGwavelength)->sizeHint().width());
  CheckMirrored(s);
}

void WindowTest::menuShortcutsWinOverTheFocusedBox() {
  struct Case {
    const char* keys;
    Control focus;
    // A std::function, because some of the checks capture unchangedFocusBox and a plain function
    // pointer cannot hold a capturing lambda.
    std::function<void(Session&)> check;
  };
  // In a line edit Ctrl+A selects all and Ctrl+X cuts, and the focused box gets the chance to
  // claim such keys before the menu does. Unchanged text and an empty selection show that the key
  // went to the menu and did nothing in the box.
  const auto unchangedFocusBox = [](Session& s, Control c, const QString& text) {
    if (c == Control::cboPolarization) {
      QCOMPARE(s.Combo()->lineEdit()->text(), text);
      QVERIFY(s.Combo()->lineEdit()->selectedText().isEmpty());
    } else {
      QCOMPARE(s.Box(c)->text(), text);
      QVERIFY(s.Box(c)->selectedText().isEmpty());
    }
  };
  const Case cases[] = {
      {"Ctrl+N", Control::txtSubName,
       [](Session& s) {
         QCOMPARE(s.Box(Control::txtSubName)->text(), QString());
         QCOMPARE(s.Box(Control::txtFrequency)->text(), QString());
         QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QString());
         QCOMPARE(s.Combo()->currentText(), QStringLiteral("OTE"));  // the list keeps its text
       }},
      {"Ctrl+O", Control::txtSubName,
       [](Session& s) {
         QCOMPARE(s.dialog.requests.size(), size_t{1});
         QCOMPARE(s.dialog.requests[0].title, std::string("File Open"));
         // The filters are counted from 1, so 2 is the parameter files, which the test of the real
         // dialog sees selected.
         QCOMPARE(s.dialog.requests[0].filterIndex, 2);
         QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Disk"));
         QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), s.Path("open.pfc"));
         // The file holds the value without a blank. The menu's Open puts one in front, while the
         // toolbar's Open does not, so the two tests expect different texts from the same file.
         QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QStringLiteral(" 1.84118378134066"));
       }},
      {"Ctrl+S", Control::txtSubName,
       [](Session& s) {
         // Auto Save makes the name from the mode and the sub name. The box holds mine.pfc at this
         // moment, and that name is not the one used.
         QVERIFY(QFile::exists(s.Path("ote11test.pfc")));
         QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Test"));
       }},
      {"Ctrl+A", Control::txtFrequency,
       [&](Session& s) {
         // Save As File Name is the counterpart of Auto Save: it takes the name from the box as it
         // stands.
         QVERIFY(QFile::exists(s.Path("mine.pfc")));
         unchangedFocusBox(s, Control::txtFrequency, QStringLiteral("10"));
       }},
      {"Ctrl+A", Control::cboPolarization,
       [&](Session& s) {
         QVERIFY(QFile::exists(s.Path("mine.pfc")));
         unchangedFocusBox(s, Control::cboPolarization, QStringLiteral("OTE"));
       }},
      {"Ctrl+X", Control::txtFrequency,
       [&](Session& s) {
         QCOMPARE(s.shell.quit, 1);
         unchangedFocusBox(s, Control::txtFrequency, QStringLiteral("10"));
       }},
      {"Ctrl+X", Control::cboPolarization,
       [&](Session& s) {
         QCOMPARE(s.shell.quit, 1);
         unchangedFocusBox(s, Control::cboPolarization, QStringLiteral("OTE"));
       }},
      {"Ctrl+U", Control::txtEigenValueUmn,
       [](Session& s) { QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QStringLiteral("1.84118378134066")); }},
      {"Ctrl+M", Control::txtSubName,
       [](Session& s) {
         for (const QString& f : kTeFiles) QVERIFY2(QFile::exists(s.dir.filePath(f)), qPrintable(f));
       }},
      {"Ctrl+B", Control::txtSubName, [](Session& s) { QCOMPARE(s.shell.about, 1); }},
      {"F1", Control::txtSubName, [](Session& s) { QCOMPARE(s.shell.help, 1); }},
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    FillTe11(s);
    Type(s, Control::txtOpenNewFile, QStringLiteral("mine.pfc"));
    // Differs from the table's 1.84118378134066, so that Ctrl+U has something to replace. It also
    // leaves Ctrl+M a mode that travels: π·20 / 2 = 31.42 mm is still above the 29.98 mm of 10
    // GHz.
    Type(s, Control::txtEigenValueUmn, QStringLiteral("2"));  // typed by hand
    {
      // The braces end the QFile's life before any key is sent. Its destructor closes the file, so
      // the Open command reads the complete line.
      QFile f(s.Path("open.pfc"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("\"Disk\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,0,0\r\n");
    }
    s.dialog.next = s.Path("open.pfc").toStdString();

    // The cast gives both branches of the conditional one common type, since a QComboBox pointer
    // and a QLineEdit pointer do not convert to each other.
    QWidget* focus = c.focus == Control::cboPolarization ? static_cast<QWidget*>(s.Combo()) : s.Box(c.focus);
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    // The key is sent to the widget that really has the focus, so it takes the same way as a
    // user's key: first offered to the box, then to the menu's shortcut.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(c.keys)));
    c.check(s);
    // A QCOMPARE that fails inside a check returns from that lambda only. The loop has to ask for
    // the result itself, and then names the key and the box before it stops.
    if (QTest::currentTestFailed()) {
      qWarning("with %s in %s", c.keys, tavora::ControlName(c.focus));
      return;
    }
  }
}

void WindowTest::accessKeysOpenTheMenus() {
  Session s;
  QVERIFY(s.Ready());
  Type(s, Control::txtSubName, QStringLiteral("Test"));
  QTest::keyClick(&s.window, Qt::Key_F, Qt::AltModifier);
  auto* file = s.window.findChild<QMenu*>(QStringLiteral("menFile"));
  QTRY_VERIFY(file->isVisible());
  // An open menu takes the keys itself, so this one goes to the menu and not to the window. The
  // access key needs no Alt while the menu is open.
  QTest::keyClick(file, Qt::Key_N);  // New... (&N)
  QTRY_VERIFY(!file->isVisible());
  QCOMPARE(s.Box(Control::txtSubName)->text(), QString());

  QTest::keyClick(&s.window, Qt::Key_H, Qt::AltModifier);
  auto* help = s.window.findChild<QMenu*>(QStringLiteral("menHelp"));
  QTRY_VERIFY(help->isVisible());
  QTest::keyClick(help, Qt::Key_B);  // About (&B)
  QCOMPARE(s.shell.about, 1);
}

void WindowTest::toolbarKeysAndGaps() {
  struct Slot {
    const char* key;
    const char* tooltip;
  };
  // The ten places of the toolbar in order. The key is what each action carries as its data; an
  // empty key marks a gap, at the sixth and the ninth place.
  const Slot kSlots[] = {{"New", "New"},
                         {"Open", "Open"},
                         {"Make", "Make File Name"},
                         {"AutoSave", "Auto Save"},
                         {"SaveAsFileName", "Save As File Name"},
                         {"", ""},
                         {"FindUmn", "Find Umn"},
                         {"Cal", "Cal"},
                         {"", ""},
                         {"Help", "Help"}};
  {
    Session s;
    QToolBar* bar = s.window.Toolbar();
    QCOMPARE(bar->objectName(), QStringLiteral("Toolbar2"));
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    const QList<QAction*> actions = bar->actions();
    // The loop uses the action's position as index into kSlots, so the count must agree before it
    // runs.
    QCOMPARE(actions.size(), qsizetype{10});
    for (qsizetype i = 0; i < actions.size(); ++i) {
      const QString key = QString::fromLatin1(kSlots[i].key);
      QCOMPARE(actions[i]->data().toString(), key);
      QWidget* button = bar->widgetForAction(actions[i]);
      if (key.isEmpty()) {
        QCOMPARE(button->width(), 0);  // a placeholder of zero width
      } else {
        QCOMPARE(actions[i]->toolTip(), QString::fromLatin1(kSlots[i].tooltip));
        QVERIFY2(!actions[i]->icon().pixmap(16, 16).isNull(), kSlots[i].key);
      }
    }
  }

  struct Case {
    int slot;  // 1 .. 10
    std::function<void(Session&)> check;
  };
  const Case cases[] = {
      {1, [](Session& s) { QCOMPARE(s.Box(Control::txtFrequency)->text(), QString()); }},
      {2,
       [](Session& s) {
         QCOMPARE(s.dialog.requests.size(), size_t{1});
         // The toolbar's Open shows the eigenvalue as short text, without the blank.
         QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QStringLiteral("1.84118378134066"));
         QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Disk"));
       }},
      {3, [](Session& s) { QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), QStringLiteral("ote11test.pfc")); }},
      {4, [](Session& s) { QVERIFY(QFile::exists(s.Path("ote11test.pfc"))); }},
      {5, [](Session& s) { QVERIFY(QFile::exists(s.Path("mine.pfc"))); }},
      {7, [](Session& s) { QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QStringLiteral("1.84118378134066")); }},
      {8, [](Session& s) { QVERIFY(QFile::exists(s.Path("ote11test.hz"))); }},
      {10, [](Session& s) { QCOMPARE(s.shell.help, 1); }},
  };
  // Sets up a state in which each button leaves a visible trace: a file name other than the one
  // Make File Name gives, an eigenvalue other than the table's, and a file on disk for Open whose
  // sub name is Disk, not Test.
  const auto prepare = [](Session& s) {
    FillTe11(s);
    Type(s, Control::txtOpenNewFile, QStringLiteral("mine.pfc"));
    Type(s, Control::txtEigenValueUmn, QStringLiteral("2"));
    QFile f(s.Path("open.pfc"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\"Disk\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,0,0\r\n");
    f.close();
    s.dialog.next = s.Path("open.pfc").toStdString();
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    prepare(s);
    // The cases count from 1 and the list of actions from 0, so slot 1 is actions()[0] and slot
    // 10, Help, is actions()[9].
    QAction* action = s.window.Toolbar()->actions()[c.slot - 1];
    QTest::mouseClick(s.window.Toolbar()->widgetForAction(action), Qt::LeftButton);
    c.check(s);
    if (QTest::currentTestFailed()) {
      qWarning("toolbar slot %d", c.slot);
      return;
    }
  }

  // A click on a gap does nothing at all.
  for (int gap : {6, 9}) {
    Session s;
    QVERIFY(s.Ready());
    prepare(s);
    // Takes the text of each control before the click, so that the comparison afterwards also
    // notices a change in a box that no other check looks at.
    std::vector<std::string> before;
    for (int i = 0; i < tavora::kControlCount; ++i) before.push_back(s.model.Text(static_cast<Control>(i)));
    QAction* action = s.window.Toolbar()->actions()[gap - 1];
    // The position is given because the gap has no width; without it Qt Test would aim at the
    // centre of the widget.
    QTest::mouseClick(s.window.Toolbar()->widgetForAction(action), Qt::LeftButton, {}, QPoint(0, 5));
    for (int i = 0; i < tavora::kControlCount; ++i) QCOMPARE(s.model.Text(static_cast<Control>(i)), before[size_t(i)]);
    QVERIFY(s.dialog.requests.empty());
    QCOMPARE(s.shell.help + s.shell.about + s.shell.quit, 0);
    // prepare wrote open.pfc itself, so a folder with that file alone shows that neither a save
    // nor a calculation took place.
    QCOMPARE(QDir(s.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("open.pfc")});
  }
}

void WindowTest::calculationWritesFiveFilesAndPaintsProgress() {
  Session s;
  QVERIFY(s.Ready());
  FillTe11(s);
  // Setting up the window has already painted the box, so the test counts from here and looks at
  // the difference.
  const int paintsBefore = s.window.Picture()->PaintCount();
  QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
  QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), QStringLiteral("ote11test.pfc"));

  // Five files, each a header, 16 x 16 lines and a trailer.
  QStringList written = QDir(s.dir.path()).entryList(QDir::Files, QDir::Name);
  QStringList expected = kTeFiles;
  expected.sort();
  // entryList comes sorted by name, so the expected list is sorted as well. The comparison also
  // shows that the calculation fills in the .pfc name without writing that file.
  QCOMPARE(written, expected);
  for (const QString& f : kTeFiles) {
    const QByteArray content = ReadAll(s.dir.filePath(f));
    QVERIFY2(content.startsWith("16,16\r\n"), qPrintable(f));
    // One line end for the header, 16 · 16 = 256 for the values and one for the trailer make 258.
    QCOMPARE(content.count("\r\n"), qsizetype{16 * 16 + 2});
  }

  // The progress box was painted on the screen after every column of every component,
  // although the calculation held the event loop; the last generator left the box blank,
  // and the window then reports the unit-power check there.
  QVERIFY2(s.window.Picture()->PaintCount() - paintsBefore >= 5 * 16,
           qPrintable(QString::number(s.window.Picture()->PaintCount() - paintsBefore)));
  QVERIFY(s.model.Progress().drawing);
  QVERIFY(s.model.Progress().drawing->text.starts_with("Unit power: "));
  QCOMPARE(s.model.Progress().drawing->percent, 0.0);  // a text, no bar

  // The same inputs given to a model without a window give the same files.
  QTemporaryDir plainDir;
  // This model has no window, shell or dialog. Equal files therefore show that the widgets pass
  // the typed texts on unchanged and that repainting during the run has no effect on the numbers.
  MainFormModel plain;
  plain.SetWorkingDirectory(plainDir.path().toStdString());
  plain.PickPolarization(0);
  const std::pair<Control, const char*> inputs[] = {
      {Control::txtAzimuthalModeNumber, "1"}, {Control::txtRadialModeNumber, "1"},
      {Control::txtSubName, "Test"},          {Control::txtFrequency, "10"},
      {Control::txtRealWGDiameter, "20"},     {Control::txtScreenSize, "16"},
      {Control::txtWGRadius, "7.5"},          {Control::txtWGCenterX, "7.5"},
      {Control::txtWGCenterY, "7.5"},         {Control::txtPhase, "30"},
      {Control::txtDistance, "10"},
  };
  for (const auto& [c, text] : inputs) plain.SetText(c, text);
  plain.RunCalculation();
  // Two files that were both missing would compare equal here; the header check above has already
  // shown that the window's files have content.
  for (const QString& f : kTeFiles) QCOMPARE(ReadAll(s.dir.filePath(f)), ReadAll(plainDir.filePath(f)));
}

void WindowTest::cutOffModeIsReportedInRed() {
  Session s;
  QVERIFY(s.Ready());
  // At 5 GHz λ is 59.96 mm against a cutoff of 34.13 mm, so the calculation stops with a report
  // and, as checked below, writes no file.
  FillTe11(s, "5");
  QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
  QCOMPARE(s.Label(Control::lblWGwavelength)->text(), QStringLiteral("Evanecent Wave"));
  QVERIFY(QDir(s.dir.path()).entryList(QDir::Files).isEmpty());
  // Red text, no bar.
  const QImage& backing = s.window.Picture()->Backing();
  // Each pixel has to be exactly red or exactly the background. This works only while the text is
  // drawn without smoothed edges, which would bring in colours between the two.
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
  // A box left blank would pass the loop above, so a minimum number of red pixels proves that a
  // text is there.
  QVERIFY(red > 20);
}

void WindowTest::progressPaintingUsesTheNotXorPen() {
  Session s;
  QVERIFY(s.Ready());
  tavora::ParameterSet& p = s.model.Params();
  // The parameters are set directly, without a calculation. A cutoff of 2 above a free-space
  // wavelength of 1 makes the mode travel, and the text is then the polarization, the component
  // and the percentage, as in OTEEX 50%.
  p.Cutoff = 2.0;  // a mode that travels: the percent text
  p.FreeSpaceWavelength = 1.0;
  p.Polarization = std::string("OTE");
  p.ComponentName = std::string("EX");
  const QColor magenta(255, 0, 255);
  s.model.SetProgressColour({255, 0, 255});

  const QRgb bg = Rgb(gui::kProgressBackground), ink = Rgb(magenta);
  // Takes a copy, because the next ShowProgress or ClearProgress paints into the box's backing
  // again and the earlier picture is still needed for comparison.
  const auto paintedAt = [&](double percent) {
    s.model.ShowProgress(percent);
    return s.window.Picture()->Backing().copy();
  };
  // Where a text alone puts its pixels: the same painting with no bar.
  const auto textAlone = [&](const char* text, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    tavora::ProgressBox box;
    // With 0 percent the bar has no width, so the picture shows where the letters lie. It uses the
    // same font, size and painting function as the box, which lets the two pictures be compared
    // pixel by pixel.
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
    // Picture1 is 405 x 21 pixels; the sunken border takes 2 on each side, which leaves 401 x 17.
    QCOMPARE(QSize(width, height), QSize(401, 17));  // the inner area of the sunken box
    const QImage text = textAlone(c.text, painted.size());

    // The text is centred from its measured size; a longer one starts further left.
    int left = width, right = -1, top = height, bottom = -1;
    // Finds the smallest rectangle around the letters. The limits start out reversed, left at the
    // full width and right at -1, so the first ink pixel sets all four, and a picture without text
    // fails the check that right is greater than left.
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
    // right is the last ink column, so the text ends at right + 1 and its middle is (left + right
    // + 1) / 2. It may lie up to 2 pixels from 200.5, the middle of 401, because letters have
    // blank margins of their own.
    QVERIFY2(std::abs((left + right + 1) / 2.0 - width / 2.0) <= 2.0,
             qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
    QVERIFY(std::abs((top + bottom + 1) / 2.0 - height / 2.0) <= 3.0);
    // The texts get one character longer each time, from 0% through 50% to 100%, so each must
    // begin further left than the one before. The first round has nothing to compare with.
    if (previousLeft >= 0) QVERIFY(left < previousLeft);
    previousLeft = left;

    // White text under the bar, NOT(background XOR colour) for the bar over the
    // background, the text in its colour and the background beyond the bar.
    const long barEnd = std::lround(width * c.percent / 100);  // to the nearest whole pixel
    int whiteText = 0, inkText = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool isText = (text.pixel(x, y) & 0xFFFFFF) == ink;
        // At 50 percent the bar ends at 401 · 0.5 = 200.5, which lround takes up to 201, so
        // columns 0 to 200 lie under it. At 0 percent no column does, at 100 percent all 401 do.
        const bool underBar = x < barEnd;
        // Under the bar a text pixel has the bar's own colour as its background, and NOT(ink XOR
        // ink) is white. This is the same rule as for the blank part of the bar, applied to
        // another background.
        const QRgb want = underBar ? (isText ? 0xFFFFFF : NotXor(bg, ink)) : (isText ? ink : bg);
        const QRgb got = painted.pixel(x, y) & 0xFFFFFF;
        if (got != want) {
          // Fails at the first wrong pixel and names its place and both colours in hexadecimal,
          // which a plain comparison would not tell.
          QFAIL(qPrintable(QStringLiteral("%1: pixel %2,%3 is %4, not %5")
                               .arg(QString::fromLatin1(c.text))
                               .arg(x)
                               .arg(y)
                               .arg(got, 6, 16)
                               .arg(want, 6, 16)));
        }
        // Counts how many letter pixels lie on each side of the bar's end, so that the case of 50
        // percent can prove it tests both colours of text.
        whiteText += underBar && isText;
        inkText += !underBar && isText;
      }
    }
    if (c.percent == 50) QVERIFY(whiteText > 0 && inkText > 0);  // the bar ends inside the text
  }
  // Worked out by hand: 0xC0C0C0 XOR 0xFF00FF is 0x3FC03F, and its complement is 0xC03FC0. It
  // checks the helper against a fixed number, since the loop above took its expected colours from
  // it.
  QCOMPARE(NotXor(bg, ink), QRgb(0xC03FC0));
  const QImage half = paintedAt(50);
  const int width = half.width(), height = half.height();

  // What the screen shows is the backing, inside the sunken border.
  s.model.ShowProgress(50);
  const QImage screen = s.window.Picture()->grab().toImage();
  const QRect inner = s.window.Picture()->contentsRect();
  // Both pictures are brought to one format, so that a grab delivered in another format does not
  // count as a difference.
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
  // The fake shell only counts, so the window is still there for the close that follows and raises
  // the counter to 2.
  QTest::mouseDClick(s.window.Picture(), Qt::LeftButton);
  QCOMPARE(s.shell.quit, 1);
  // Closing the window ends it too.
  s.window.close();
  QCOMPARE(s.shell.quit, 2);
}

void WindowTest::aboutWindowIsModelessAndReused() {
  Session s;
  // The real shell replaces the fake, because this test is about the window it opens. It is a
  // local object that the model only points to, so the session's fake is put back at the end,
  // before this one is destroyed.
  gui::QtShell shell(&s.window);
  s.model.SetShell(&shell);
  QVERIFY(s.Ready());
  // The About window does not exist until it is asked for the first time. From then on the same
  // object is shown again, as the pointer comparison near the end proves.
  QVERIFY(!shell.About());

  s.Box(Control::txtSubName)->setFocus();
  QTest::keySequence(s.Box(Control::txtSubName), QKeySequence(QStringLiteral("Ctrl+B")));
  gui::AboutWindow* about = shell.About();
  QVERIFY(about);
  QTRY_VERIFY(about->isVisible());
  QCOMPARE(about->objectName(), QStringLiteral("About"));
  QCOMPARE(about->windowTitle(), QStringLiteral("About"));
  QVERIFY(!about->isModal());
  QCOMPARE(about->size(), QSize(370, 201));  // 5550 x 3015 twips
  QCOMPARE(about->palette().color(QPalette::Window), QColor(Qt::white));
  QVERIFY(!about->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
  auto* name = about->findChild<QLabel*>(QStringLiteral("lblName"));
  QCOMPARE(name->text(), QStringLiteral("Tavora"));
  QCOMPARE(name->font().pointSizeF(), 12.0);
  auto* version = about->findChild<QLabel*>(QStringLiteral("lblVersion"));
  QCOMPARE(version->text(), QStringLiteral("Ver 1.00"));
  QCOMPARE(version->font().pointSizeF(), 12.0);
  QCOMPARE(about->findChild<QWidget*>(QStringLiteral("Line1"))->geometry(), QRect(8, 84, 349, 2));
  auto* description = about->findChild<QLabel*>(QStringLiteral("lblDescription"));
  QCOMPARE(description->text(),
           QStringLiteral("This soft is the calculation of electromagnetic field profile in the smooth circular "
                          "waveguide. The output can be viewed by my soft Fendrel to show as 3D patterns.."));
  // The long description wraps over several lines; its bottom edge must stay above the OK button.
  QVERIFY(description->geometry().bottom() < about->findChild<QPushButton*>(QStringLiteral("Command1"))->y());

  // Modeless: the main window still takes input while About is open.
  Type(s, Control::txtSubName, QStringLiteral("abc"));
  QCOMPARE(s.model.Text(Control::txtSubName), std::string("abc"));

  auto* ok = about->findChild<QPushButton*>(QStringLiteral("Command1"));
  QCOMPARE(ok->text(), QStringLiteral("OK"));
  QTest::mouseClick(ok, Qt::LeftButton);
  QVERIFY(!about->isVisible());
  // Waits, because activation passes back to the main window through the event loop and not within
  // the click.
  QTRY_VERIFY(s.window.isActiveWindow());

  // Shown again, the same window.
  s.model.ShowAbout();
  QCOMPARE(shell.About(), about);
  QTRY_VERIFY(about->isVisible());
  s.model.SetShell(&s.shell);
}

void WindowTest::helpOpensOnItsContents() {
  Session s;
  gui::QtShell shell(&s.window);
  s.model.SetShell(&shell);
  QVERIFY(s.Ready());
  s.Box(Control::txtFrequency)->setFocus();
  QTest::keySequence(s.Box(Control::txtFrequency), QKeySequence(QStringLiteral("F1")));
  gui::HelpWindow* help = shell.Help();
  QVERIFY(help);
  QTRY_VERIFY(help->isVisible());
  QTextBrowser* browser = help->Browser();
  QCOMPARE(browser->source(), gui::HelpWindow::ContentsUrl());
  QVERIFY(browser->toPlainText().contains(QStringLiteral("Contents")));

  // Every page the contents page links to opens, and together they say what the help has
  // to say.
  QStringList links;
  const QString html = browser->toHtml();
  for (const QString& page : QStringList{"boxes.html", "compute.html", "cutoff.html", "paramfile.html",
                                         "fieldfile.html", "menus.html", "calc.html", "view.html"}) {
    // Looks for the page name in the contents page itself, so a page that exists but is not linked
    // fails here.
    QVERIFY2(html.contains(page), qPrintable(page));
    links << page;
  }
  QString all = browser->toPlainText();
  for (const QString& page : links) {
    browser->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
    // The length tells a page that was found from one that failed to load, which would leave the
    // browser with little or no text.
    QVERIFY2(browser->toPlainText().size() > 300, qPrintable(page));
    all += browser->toPlainText();
  }
  // These are searched in the text of all pages together, so a phrase may move to another page.
  // Many repeat what the program shows, such as 34.12579, so a changed label, message or number
  // has to be changed in the help as well.
  const char* phrases[] = {
      "Frequency (GHz)",
      "Real WG Diameter (mm)",
      "grid cells",
      "degrees",
      "Eigen Value Umn",
      "Evanecent Wave",
      "cut off",
      "13 items",
      "\"Test\",\"OTE\",1,1,\"1.84118378134066\",31.5,20,10,64,31.5,31.5,0,0",
      "Trailer",
      "11 numbers",
      "N\u00B2 lines",
      "tavora-calc modes",
      "tavora-calc calc",
      "tavora-calc run",
      "34.12579",
      "Mode Chart",
      "pair with TM11",
      "Save PNG...",
      "complex64",
      "Unit power: 1.0012 (within 1%)",
  };
  for (const char* phrase : phrases) QVERIFY2(all.contains(QString::fromUtf8(phrase)), phrase);

  // Asked again, from the toolbar's Help, the same window is back on its contents page.
  QAction* helpKey = s.window.Toolbar()->actions().last();
  // The loop has left the browser on view.html, the last page of the list. Finding the contents
  // page again therefore shows that Help goes back to it and does not merely raise the window.
  QTest::mouseClick(s.window.Toolbar()->widgetForAction(helpKey), Qt::LeftButton);
  QCOMPARE(shell.Help(), help);
  QCOMPARE(browser->source(), gui::HelpWindow::ContentsUrl());
  s.model.SetShell(&s.shell);
}

void WindowTest::fileDialogOffersTheFiltersAndReturnsThePath() {
  // The text alternates description and pattern, split at the bars, and ends with one. Each pair
  // becomes one Qt filter with the pattern in the last brackets; the pattern *.* becomes a plain
  // *.
  QCOMPARE(gui::QtFileOpenDialog::NameFilters("All Files (*.*)|*.*|Parameter Files (*.pfc)|*.pfc|"),
           QStringList({QStringLiteral("All Files (*.*) (*)"), QStringLiteral("Parameter Files (*.pfc) (*.pfc)")}));

  Session s;
  QVERIFY(s.Ready());
  gui::QtFileOpenDialog dialog(&s.window, s.model);
  s.model.SetFileOpenDialog(&dialog);
  // The file lies one folder below the working directory, so the first and the second dialog have
  // to start in different folders and the test can tell them apart.
  QDir(s.dir.path()).mkdir(QStringLiteral("sub"));
  const QString file = s.dir.filePath(QStringLiteral("sub/open.pfc"));
  {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\"Disk\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,0,0\r\n");
  }

  // The user answers the dialog: choose (with a check of what it offers) or cancel.
  QString seenTitle, seenFilter, seenFolder;
  QStringList seenFilters;
  // Has to be called before the key that opens the dialog. That key does not return until the
  // dialog is closed, and the timer set here fires in the meantime, inside the dialog's own event
  // loop.
  const auto answer = [&](std::optional<QString> choice) {
    // The choice is captured by value, because this lambda runs after answer has returned and its
    // parameter is gone. The seen variables are captured by reference, since they live until the
    // end of the test.
    QTimer::singleShot(0, [&, choice] {
      QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      seenTitle = d->windowTitle();
      seenFilters = d->nameFilters();
      seenFilter = d->selectedNameFilter();
      seenFolder = d->directory().absolutePath();
      if (choice) {
        d->selectFile(*choice);
        // QFileDialog makes accept protected, while it is public in QDialog. The call is virtual,
        // so the file dialog's own version still runs and takes the selected file.
        static_cast<QDialog*>(d)->accept();
      } else {
        d->reject();
      }
    });
  };

  answer(file);
  s.Box(Control::txtSubName)->setFocus();
  QTest::keySequence(s.Box(Control::txtSubName), QKeySequence(QStringLiteral("Ctrl+O")));
  // The key press above came back only after the dialog was answered, so the seen variables are
  // filled by now.
  QCOMPARE(seenTitle, QStringLiteral("File Open"));
  QCOMPARE(seenFilters.size(), qsizetype{2});
  QCOMPARE(seenFilter, QStringLiteral("Parameter Files (*.pfc)"));  // as the user sees it
  QCOMPARE(seenFolder, QDir(s.dir.path()).absolutePath());
  QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), file);
  QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Disk"));

  // The next time it starts in the folder of the previous file; a cancel keeps that file,
  // which Open reads again.
  s.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&s.window));
  // A sub name that is not in the file, so that Disk in the box afterwards proves the file was
  // read again and not just left on display.
  Type(s, Control::txtSubName, QStringLiteral("changed"));
  answer(std::nullopt);
  QTest::keySequence(s.Box(Control::txtSubName), QKeySequence(QStringLiteral("Ctrl+O")));
  QCOMPARE(seenFolder, QFileInfo(file).absolutePath());
  QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Disk"));
  s.model.SetFileOpenDialog(&s.dialog);
}

// Chooses an item of the Calculation menu with the keyboard, Alt+C and its access key, as
// the user does; false when the menu did not open.
bool ChooseCalculationItem(Session& s, Qt::Key key) {
  // Returns a bool and uses qWaitFor, because the checking macros leave a function with a plain
  // return and so fit only functions that return nothing. The caller wraps the call in QVERIFY.
  s.window.activateWindow();
  if (!QTest::qWaitForWindowActive(&s.window)) return false;
  QTest::keyClick(&s.window, Qt::Key_C, Qt::AltModifier);
  auto* menu = s.window.findChild<QMenu*>(QStringLiteral("miCal"));
  if (!QTest::qWaitFor([&] { return menu->isVisible(); })) return false;
  QTest::keyClick(menu, key);
  return QTest::qWaitFor([&] { return !menu->isVisible(); });
}

// Opens Calculation > Mode Chart.
gui::ModeChartDialog* OpenModeChart(Session& s) {
  // The menu item comes back while the modal dialog is still open, so the test can go on working
  // the dialog from here. Null stands for a menu or a dialog that did not appear in time.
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

// A cell without an item reads as empty, the same as one with an empty text, so a check for a
// blank cell accepts both.
QString Cell(const QTableWidget* table, int row, gui::ModeChartColumn column) {
  const QTableWidgetItem* item = table->item(row, static_cast<int>(column));
  return item ? item->text() : QString();
}

void WindowTest::modeChartListsThePropagatingModesByFallingCutoff() {
  Session s;
  QVERIFY(s.Ready());
  Type(s, Control::txtRealWGDiameter, QStringLiteral("30"));
  Type(s, Control::txtFrequency, QStringLiteral("20"));
  gui::ModeChartDialog* chart = OpenModeChart(s);
  QVERIFY(chart);
  QVERIFY(chart->isModal());
  QVERIFY(!chart->Message()->isVisible());
  const QTableWidget* table = chart->Table();

  // λ = 14.98965 mm: every mode with u below π·30 / λ = 6.2875, TE before TM in the pair.
  using Col = gui::ModeChartColumn;
  // A longer cutoff means a smaller u, so the list runs by rising u from TE11 with 1.841 to TM02
  // with 5.520. The next mode, TM31 with 6.380, is already above the limit of 6.2875.
  const QStringList expected = {"TE11", "TM01", "TE21", "TE01", "TM11", "TE31", "TM21", "TE41", "TE12", "TM02"};
  QStringList shown;
  for (int r = 0; r < table->rowCount(); ++r) {
    shown << Cell(table, r, Col::Family) + Cell(table, r, Col::M) + Cell(table, r, Col::N);
  }
  QCOMPARE(shown, expected);
  QCOMPARE(Cell(table, 3, Col::Degenerate), QStringLiteral("pair with TM11"));
  QCOMPARE(Cell(table, 4, Col::Degenerate), QStringLiteral("pair with TE01"));
  // The derivative of J0 is -J1, so TE01 and TM11 share their zeros and have the same cutoff. The
  // order within the pair cannot come from the cutoff, hence the rule of TE first.
  QCOMPARE(Cell(table, 3, Col::U), Cell(table, 4, Col::U));
  for (int r : {0, 1, 2, 5, 9}) QCOMPARE(Cell(table, r, Col::Degenerate), QString());

  // TE11 as the wavelength labels show it for the same guide, and c / λc beside it
  // (expected: python3 float arithmetic rounded to single precision).
  QCOMPARE(Cell(table, 0, Col::U), QStringLiteral("1.84118378134066"));
  // π·30 / 1.84118378 = 51.18869 mm. With λ = 14.98965 mm the guide wavelength is 14.98965 /
  // sqrt(1 - 0.2928²) = 15.67686 mm, and 299.792458 / 51.18869 gives the 5.856626 GHz.
  QCOMPARE(Cell(table, 0, Col::CutoffMm), QStringLiteral("51.18869"));
  QCOMPARE(Cell(table, 0, Col::GuideMm), QStringLiteral("15.67686"));
  QCOMPARE(Cell(table, 0, Col::CutoffGhz), QStringLiteral("5.856626"));
  // Every row is the shared chart's, the one tavora-calc modes prints, by falling cutoff.
  const std::vector<tavora::ModeChartEntry> entries =
      tavora::ModeChart(30, 20, true, tavora::ModeChartOrder::FallingCutoff);
  // Ensures that each row has an entry before the loop uses the row number as index into entries.
  QCOMPARE(table->rowCount(), static_cast<int>(entries.size()));
  for (int r = 0; r < table->rowCount(); ++r) {
    const tavora::ModeChartEntry& e = entries[size_t(r)];
    // The cell shows the number rounded to single precision; the tooltip checked next holds the
    // text of the full double.
    QCOMPARE(Cell(table, r, Col::CutoffMm), QString::fromStdString(tavora::SingleNumberText(float(e.cutoffMm))));
    QCOMPARE(table->item(r, int(Col::CutoffMm))->toolTip(),
             QString::fromStdString(tavora::ShortNumberText(e.cutoffMm)));
    if (r > 0) QVERIFY(e.cutoffMm <= entries[size_t(r - 1)].cutoffMm);
  }

  // Opened again after a new frequency, the same dialog shows the new chart; the window's
  // wavelength step has the same verdict on the last mode of the chart.
  QTest::mouseClick(chart->findChild<QPushButton*>(QStringLiteral("cmdChartClose")), Qt::LeftButton);
  QTRY_VERIFY(!chart->isVisible());
  Type(s, Control::txtFrequency, QStringLiteral("10"));
  QCOMPARE(OpenModeChart(s), chart);
  // At 10 GHz λ is 29.979 mm and the limit for u is π·30 / 29.979 = 3.144. TE11, TM01 and TE21
  // with 3.054 lie below it, TE01 with 3.832 does not.
  QCOMPARE(chart->Table()->rowCount(), 3);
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
  // Row 1 is TM01, row 4 is TM11 and row 0 is TE11. The first letter comes from the polarization
  // picked before, the rest from the row, so XTE followed by a TM row gives XTM.
  const Case cases[] = {
      {nullptr, 1, "OTM", "0", "1"},  // no pattern letter yet: O
      {"XTE", 4, "XTM", "1", "1"},    // X kept, the family from the row
      {"OTM", 0, "OTE", "1", "1"},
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
    QTableWidget* table = chart->Table();
    // The rectangle is in the coordinates of the viewport, so the clicks have to go to the
    // viewport and not to the table around it.
    const QRect cell = table->visualItemRect(table->item(c.row, int(gui::ModeChartColumn::U)));
    DoubleClick(table->viewport(), cell.center());
    QTRY_VERIFY(!chart->isVisible());

    QCOMPARE(s.Combo()->currentText(), QString::fromLatin1(c.polarization));
    QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QString::fromLatin1(c.polarization));
    QCOMPARE(s.Box(Control::txtAzimuthalModeNumber)->text(), QString::fromLatin1(c.m));
    QCOMPARE(s.Box(Control::txtRadialModeNumber)->text(), QString::fromLatin1(c.n));
    const QString u =
        TableEigenValue(c.polarization, QString::fromLatin1(c.m).toDouble(), QString::fromLatin1(c.n).toDouble());
    QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), u);
    // The box and the chart print the eigenvalue independently; the two texts must agree to the
    // last digit.
    QCOMPARE(u, Cell(table, c.row, gui::ModeChartColumn::U));
    CheckMirrored(s);
    // Reached with a failure when a check inside a helper such as CheckMirrored did not hold,
    // since that returns from the helper only. The message then names the case.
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
  // Row 2 is TE21 in this chart, and with nothing picked before the letter is O, hence OTE with m
  // = 2 and n = 1. The 9 typed at the end of the first round is what the second pick has to
  // replace.
  for (int round = 0; round < 2; ++round) {
    gui::ModeChartDialog* chart = OpenModeChart(s);
    QVERIFY(chart);
    chart->Table()->setCurrentCell(2, 0);
    QTest::mouseClick(chart->findChild<QPushButton*>(QStringLiteral("cmdChartPick")), Qt::LeftButton);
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
  };
  // An empty box and one with a single blank both count as missing. Two faults are reported
  // together, one to a line. 1e400 is beyond the range of a double and so is not taken as a
  // number. At 5 GHz the numbers are fine, but TE11 needs 5.856626 GHz in a guide of 30 mm.
  const Case cases[] = {
      {"30", "", "Type a number into Frequency (GHz)."},
      {"30mm", " ", "Real WG Diameter (mm) is not a number: \"30mm\".\nType a number into Frequency (GHz)."},
      {"0", "20", "Real WG Diameter (mm) must be above 0."},
      {"30", "1e400", "Frequency (GHz) is not a number: \"1e400\"."},
      {"30", "5", "No mode propagates: the lowest, TE11, needs at least 5.856626 GHz in this guide."},
  };
  // One session serves all cases, so the message must be set afresh each time the dialog opens.
  // Nothing is ever picked, which the empty polarization label confirms at the end of each case.
  Session s;
  QVERIFY(s.Ready());
  for (const Case& c : cases) {
    Type(s, Control::txtRealWGDiameter, QString::fromLatin1(c.diameter));
    Type(s, Control::txtFrequency, QString::fromLatin1(c.frequency));
    gui::ModeChartDialog* chart = OpenModeChart(s);
    QVERIFY(chart);
    QVERIFY(chart->Message()->isVisible());
    QCOMPARE(chart->Message()->text(), QString::fromLatin1(c.message));
    QCOMPARE(chart->Message()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(chart->Table()->rowCount(), 0);
    // Double-clicking the empty chart picks nothing.
    DoubleClick(chart->Table()->viewport(), QPoint(20, 20));
    QVERIFY(chart->isVisible());
    QVERIFY(!chart->findChild<QPushButton*>(QStringLiteral("cmdChartPick"))->isEnabled());
    chart->reject();
    QTRY_VERIFY(!chart->isVisible());
    QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QString());
  }
}

// Brings pictures of different origin, such as a pixmap, a rendered image and a loaded PNG, to one
// format, so that comparing them is a question of pixels only.
QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

void WindowTest::previewShowsTheLastRunAndSavesItAsPng() {
  Session s;
  QVERIFY(s.Ready());
  auto* previewItem = s.window.findChild<QAction*>(QStringLiteral("miPreview"));
  auto* exportItem = s.window.findChild<QAction*>(QStringLiteral("miExport"));
  // Nothing to show before a complete run.
  QVERIFY(!previewItem->isEnabled());
  QVERIFY(!exportItem->isEnabled());
  // Calls the command directly, past the greyed menu item, to show that it makes no window when
  // there is no run.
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
  // Holding the shared pointer keeps this record alive after the next run has replaced it in the
  // model, so the two can be compared later.
  const std::shared_ptr<const tavora::FieldRunRecord> run = s.model.LastRun();
  QCOMPARE(preview->Run(), run.get());
  const QImage first = tavora::RenderFieldPreview(*run);
  // Rendering the same record again must give the same picture, pixel for pixel; the comparisons
  // with the preview depend on it.
  QCOMPARE(Rgb32(preview->Image()), Rgb32(first));
  QCOMPARE(Rgb32(preview->Picture()->pixmap().toImage()), Rgb32(first));
  QCOMPARE(preview->windowTitle(),
           QStringLiteral("Field Preview - OTE11 - ") + QString::fromStdString(tavora::CheckUnitPower(*run).text));

  // Modeless: the main window takes input, and a new run (from the toolbar) shows in the
  // open preview.
  Type(s, Control::txtPhase, QStringLiteral("75"));
  // Index 7 is the eighth place of the toolbar, the calculation.
  QTest::mouseClick(s.window.Toolbar()->widgetForAction(s.window.Toolbar()->actions()[7]), Qt::LeftButton);
  const std::shared_ptr<const tavora::FieldRunRecord> second = s.model.LastRun();
  // Comparing the addresses is meaningful because run still holds the first record, so its memory
  // cannot have been used again for the second.
  QVERIFY(second && second != run);
  QCOMPARE(preview->Run(), second.get());
  QCOMPARE(Rgb32(preview->Image()), Rgb32(tavora::RenderFieldPreview(*second)));
  QVERIFY(Rgb32(preview->Image()) != Rgb32(first));  // the phase moved the maps

  // Save PNG proposes the run's picture beside its field files, and writes the picture.
  const QString target = s.Path("chosen.png");
  QString proposed;
  // Set up before the click, since the click does not return until the save dialog has been
  // closed. The proposed name is read before it is replaced by the test's own.
  QTimer::singleShot(0, [&] {
    QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    proposed = d->selectedFiles().value(0);
    d->selectFile(target);
    static_cast<QDialog*>(d)->accept();
  });
  QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("cmdSavePng")), Qt::LeftButton);
  // Both sides are turned into absolute paths, so that two ways of writing the same path do not
  // count as a difference.
  QCOMPARE(QFileInfo(proposed).absoluteFilePath(), QFileInfo(s.Path("ote11test.png")).absoluteFilePath());
  QCOMPARE(Rgb32(QImage(target)), Rgb32(preview->Image()));
  QCOMPARE(preview->Status()->text(), QStringLiteral("Saved ") + target);
  // A file that cannot be written is named in red.
  QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("taken.png")));
  // A folder of that name stands where the file should go, so the writing fails without any change
  // of access rights.
  QVERIFY(!preview->SavePicture(s.Path("taken.png")));
  QVERIFY(preview->Status()->text().contains(QStringLiteral("taken.png")));
  QCOMPARE(preview->Status()->palette().color(QPalette::WindowText), QColor(255, 0, 0));

  // Asked again, the same window; a cut-off run leaves nothing to show, and the items grey.
  QVERIFY(ChooseCalculationItem(s, Qt::Key_P));
  QCOMPARE(s.window.Preview(), preview);
  Type(s, Control::txtFrequency, QStringLiteral("5"));
  QTest::mouseClick(s.Button("cmdCal"), Qt::LeftButton);
  // A cut-off run does not leave the earlier record in place: the model drops it, and both menu
  // items go grey with it.
  QVERIFY(!s.model.LastRun());
  QVERIFY(!previewItem->isEnabled());
  QVERIFY(!exportItem->isEnabled());
}

void WindowTest::unitPowerCheckFollowsTheRun() {
  struct Case {
    const char* grid;
    const char* radius;
    const char* centre;
    bool ok;
    QRgb ink;
  };
  // TE11 in 20 mm at 10 GHz: well sampled on 32 points; the guide off the screen loses power.
  const Case cases[] = {
      {"32", "15.5", "15.5", true, 0x000000},
      {"16", "7.5", "2", false, 0xFF0000},
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    FillTe11(s);
    Type(s, Control::txtScreenSize, QString::fromLatin1(c.grid));
    Type(s, Control::txtWGRadius, QString::fromLatin1(c.radius));
    // On 32 points the middle is (32 - 1) / 2 = 15.5, and the guide fits the grid. In the second
    // case a centre of 2 with a radius of 7.5 lets the guide reach from -5.5 to 9.5, so the part
    // below 0 has no points and its power is missing from the sum.
    Type(s, Control::txtWGCenterX, QString::fromLatin1(c.centre));
    Type(s, Control::txtWGCenterY, QString::fromLatin1(c.centre));
    QTest::keySequence(s.Box(Control::txtWGCenterY), QKeySequence(QStringLiteral("Ctrl+M")));
    const tavora::UnitPowerCheck check = tavora::CheckUnitPower(*s.model.LastRun());
    QCOMPARE(check.ok, c.ok);
    const std::optional<tavora::ProgressBox::Drawing>& note = s.model.Progress().drawing;
    QVERIFY(note);
    // The note is the text of the check with its first letter made a capital; the rest must be the
    // same.
    QCOMPARE(QString::fromStdString(note->text), QStringLiteral("U") + QString::fromStdString(check.text.substr(1)));
    QVERIFY(note->text.starts_with(c.ok ? "Unit power: 0.99" : "Unit power: 0.58"));
    // The tooltip repeats the whole note.
    QCOMPARE(s.window.Picture()->toolTip(), QString::fromStdString(note->text));
    // Painted as a text of its colour, without a bar.
    const QImage& backing = s.window.Picture()->Backing();
    int ink = 0;
    for (int y = 0; y < backing.height(); ++y) {
      for (int x = 0; x < backing.width(); ++x) {
        const QRgb p = backing.pixel(x, y) & 0xFFFFFF;
        if (p == c.ink)
          ++ink;
        else
          QCOMPARE(p, Rgb(gui::kProgressBackground));
      }
    }
    QVERIFY(ink > 20);

    // It stays as the box's other texts do, until a change that clears the box.
    Type(s, Control::txtSubName, QStringLiteral("Other"));
    // The sub name plays no part in the fields, so the note stays. The frequency does, so editing
    // it below clears the box, as it clears the wavelengths.
    QVERIFY(s.model.Progress().drawing);
    Type(s, Control::txtFrequency, QStringLiteral("10.5"));
    QVERIFY(!s.model.Progress().drawing);
    const QImage& cleared = s.window.Picture()->Backing();
    for (int y = 0; y < cleared.height(); ++y) {
      for (int x = 0; x < cleared.width(); ++x) QCOMPARE(cleared.pixel(x, y) & 0xFFFFFF, Rgb(gui::kProgressBackground));
    }
  }
}

// The numbers of a field file's lines, "re,im" each, in file order.
std::vector<float> FieldFileValues(const QString& path) {
  std::vector<float> values;
  // The file ends with a line end, so the split gives one empty piece after the trailer. For a
  // grid of 16 there are 259 pieces: 0 is the header, 1 to 256 are values, 257 is the trailer and
  // 258 is empty, hence k + 2 < size.
  const QList<QByteArray> lines = ReadAll(path).split('\n');
  // The header line and the trailer line are not values.
  for (qsizetype k = 1; k + 2 < lines.size(); ++k) {
    // trimmed takes away the carriage return that the split at the line feed leaves behind.
    for (const QByteArray& part : lines[k].trimmed().split(',')) values.push_back(part.toFloat());
  }
  return values;
}

// The little-endian float32 pairs of a complex64 .npy file, after its header.
std::vector<float> NpyValues(const QByteArray& file) {
  // Content that does not start like a .npy file gives an empty vector, which the caller's check
  // of the size then reports.
  if (!file.startsWith("\x93NUMPY\x01\x00")) return {};
  // Bytes 8 and 9 hold the length of the header, low byte first. The data starts after these 10
  // bytes and the header: a length of 118 puts it at 128. The casts keep a byte above 127 from
  // becoming negative.
  const int headerLength = static_cast<unsigned char>(file[8]) | static_cast<unsigned char>(file[9]) << 8;
  const QByteArray data = file.mid(10 + headerLength);
  std::vector<float> values(static_cast<size_t>(data.size()) / sizeof(float));
  // Copied rather than read through a cast pointer, because the data need not be aligned for
  // float. The bytes are taken as they are, so the machine has to be little-endian like the file.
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
  // Box 0 stands for the .vti file and box 1 for the NumPy arrays, as the exports below show. Both
  // are ticked when the dialog opens for the first time.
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
    // 16 · 16 points with a real and an imaginary part each make 512 numbers. The size is checked
    // first, since two empty vectors would compare equal.
    QCOMPARE(values.size(), size_t{2 * 16 * 16});
    // The floats are compared exactly, so the text in the field file must carry enough digits to
    // read back as the very same single-precision number.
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
  // The file from the first export was removed beforehand, so its absence shows that an export
  // without the tick does not write it.
  QVERIFY(!QFile::exists(s.Path("ote11test.vti")));
  QCOMPARE(QString::fromStdString(s.model.Progress().drawing->text), QStringLiteral("Exported 5 NumPy files"));
  // Unchecking both leaves nothing to press.
  QVERIFY(ChooseCalculationItem(s, Qt::Key_E));
  QTRY_VERIFY(dialog->isVisible());
  QVERIFY(!dialog->Box(0)->isChecked());
  QTest::mouseClick(dialog->Box(1), Qt::LeftButton);
  QVERIFY(!dialog->Ok()->isEnabled());
  // Leaves box 0 as the one that is ticked, so the two exports that follow concern the .vti file
  // alone.
  QTest::mouseClick(dialog->Box(0), Qt::LeftButton);

  // A file in the way: the red message of the progress box names it.
  QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("ote11test.vti")));
  // The folder made above has the name of the export file, so it cannot be written. The dialog is
  // still open from the step before, with its OK button enabled again by the tick.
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
  // The report names the .vti file without any NumPy files, which also shows that the ticks were
  // kept after the failed attempt.
  QCOMPARE(QString::fromStdString(s.model.Progress().drawing->text), QStringLiteral("Exported ote11test.vti"));
  QCOMPARE(s.model.Progress().drawing->colour, tavora::kBlack);
  QCOMPARE(ReadAll(s.Path("ote11test.vti")), QByteArray::fromStdString(tavora::VtiContent(*run)));
}

// Provides main with a QApplication and runs the tests in the order in which the class declares
// them. As the class with Q_OBJECT lives in a source file, its generated code has to be included
// after it.
QTEST_MAIN(WindowTest)
#include "gui_test.moc"
