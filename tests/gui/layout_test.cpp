// The window as it looks at start: the frames, the controls in them and the menus.
#include <QFontInfo>
#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>

#include "gui/window_session.h"

using namespace tavora::testing;

// Checks a freshly opened window against fixed tables of names, captions, places, colours and menu
// entries. Each test slot builds its own Session, so neither depends on what the other did to a
// window. Widgets are looked up by object name, which makes those names part of what is tested.
// QVERIFY and QCOMPARE leave the slot at the first failure, so later lines can rely on what
// earlier ones established, such as a pointer that is not null.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this slot once, before the first test, so the shared setup is in place when a
  // Session is built.
  void initTestCase() { InitWindowTests(); }

  void looksAsDesigned();
  void menusHaveTheirCaptionsKeysAndSeparators();
};

void WindowTest::looksAsDesigned() {
  Session s;
  QVERIFY(s.Ready());
  QCOMPARE(s.window.objectName(), QStringLiteral("Onde"));
  QCOMPARE(s.window.windowTitle(), QStringLiteral("Tavora EM-FIELD CAL FOR CIRCULAR SMOOTH WAVEGUIDE"));
  // 9480 x 5655 twips under the menu bar, 15 twips to the pixel.
  QCOMPARE(s.window.centralWidget()->size(), QSize(632, 377));
  QCOMPARE(s.window.centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 192));
  // QFontInfo reports the font actually resolved, not the one asked for, so a substitute on a
  // machine without this font fails here.
  QCOMPARE(QFontInfo(s.window.font()).family(), QStringLiteral("IPAPGothic"));
  QCOMPARE(s.window.font().pointSizeF(), 9.75);

  // The white two-pixel line along the top edge, under the menu bar.
  const QImage client = s.window.centralWidget()->grab().toImage();
  QCOMPARE(client.pixelColor(0, 0), QColor(Qt::white));
  QCOMPARE(client.pixelColor(0, 1), QColor(Qt::white));
  // Row 2 is already the background grey, which pins the line at exactly two pixels. The rows are
  // image pixels, so this counts on a device pixel ratio of 1; at 2 the line would cover four
  // rows.
  QCOMPARE(client.pixelColor(0, 2), QColor(192, 192, 192));

  struct Frame {
    const char* name;
    const char* caption;
    // x, y, width and height, relative to the parent widget.
    QRect place;
  };
  // The frames share their left edge and width and stand 3 pixels apart: the first ends at 32 + 73
  // = 105 and the next starts at 108. The last ends at 296 + 73 = 369, within the client height of
  // 377. A change to one height therefore moves the frames below it.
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
    // The Text role is read, so red set under WindowText alone would not pass.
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
    // findChild searches the whole window at any depth, so the parent has to be checked
    // separately. It also gives the geometry below its meaning, since that is relative to the
    // parent.
    QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(p.frame));
    QCOMPARE(w->geometry(), p.place);
    // Text boxes, the combo and result labels stop here; a row with a caption has to name a label
    // or a button, the two types handled below.
    if (!p.caption) continue;
    // UTF-8 here, unlike the plain ASCII names: the lambda in the cmdLambdacg caption takes two
    // bytes, which Latin-1 would turn into two wrong characters.
    const QString caption = QString::fromUtf8(p.caption);
    if (auto* label = qobject_cast<QLabel*>(w)) {
      QCOMPARE(label->text(), caption);
      // A flag test, so any vertical alignment may be combined with the right one.
      QVERIFY(label->alignment() & Qt::AlignRight);  // labels that name a field
    } else {
      QCOMPARE(qobject_cast<QPushButton*>(w)->text(), caption);
    }
  }
  // The result labels are underlined, the combo's text is blue.
  for (const char* line : {"lblPolarizationResultLine", "lblCutoffLine", "lblWGwavelengthLine"}) {
    QVERIFY2(s.window.findChild<QWidget*>(QString::fromLatin1(line)), line);
  }
  // The line covers the label's last pixel row: lblCutoff starts at y = 20 and is 17 high, so that
  // row is 20 + 17 - 1 = 36, with the same x and width.
  QCOMPARE(s.window.findChild<QWidget*>(QStringLiteral("lblCutoffLine"))->geometry(), QRect(172, 36, 45, 1));
  QCOMPARE(s.Combo()->lineEdit()->palette().color(QPalette::Text), QColor(0, 0, 255));

  // The state at start: the list filled, its text OTE but no pick, one blank in the
  // distance box and the cutoff label.
  QCOMPARE(s.Combo()->count(), 4);
  QCOMPARE(s.Combo()->itemText(3), QStringLiteral("XTM"));
  QVERIFY(s.Combo()->isEditable());
  QCOMPARE(s.Combo()->currentText(), QStringLiteral("OTE"));
  // The combo already reads OTE, so this empty label is what shows that nothing has been picked.
  QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QString());
  QCOMPARE(s.Box(Control::txtDistance)->text(), QStringLiteral(" "));
  QCOMPARE(s.Label(Control::lblCutoff)->text(), QStringLiteral(" "));
  CheckMirrored(s);
}

// Flattens each menu into a list of strings and compares it whole, so a missing, extra or
// reordered entry or separator fails as surely as a wrong caption.
void WindowTest::menusHaveTheirCaptionsKeysAndSeparators() {
  Session s;
  struct Menu {
    const char* name;
    const char* caption;
    // An item without a shortcut keeps its second bar with nothing after it, as in
    // "miPreview|Field Preview... (&P)|".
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
  // Must come before the loop, which uses the bar's index in menus and would run past its three
  // rows if the bar had more.
  QCOMPARE(bar.size(), 3);
  for (qsizetype i = 0; i < bar.size(); ++i) {
    QMenu* menu = bar[i]->menu();
    QCOMPARE(menu->objectName(), QString::fromLatin1(menus[i].name));
    QCOMPARE(menu->title(), QString::fromLatin1(menus[i].caption));
    QStringList items;
    for (QAction* a : menu->actions()) {
      // toString() gives the portable form by default, so the keys read "Ctrl+N" whatever the
      // system's language.
      items << (a->isSeparator() ? QStringLiteral("-")
                                 : a->objectName() + u'|' + a->text() + u'|' + a->shortcut().toString());
    }
    QCOMPARE(items, menus[i].items);
  }
}

// Supplies main(), which creates the application object and runs the private slots. The moc
// include after it is needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(WindowTest)
#include "layout_test.moc"
