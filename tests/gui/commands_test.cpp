// Typing into the boxes and the commands behind the buttons, the menu keys and the toolbar.
#include "app/commands.h"

#include <QDir>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <algorithm>
#include <functional>

#include "gui/aboutwindow.h"
#include "gui/window_session.h"

using namespace tavora::testing;
using tavora::Command;
using tavora::Commands;

namespace {
// The view carries its own length and need not end in a zero byte, so the size is passed along
// instead of letting QString search for the end.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

// Qt Test runs the private slots as test functions in the order of their declaration. Each builds
// its own Session, and the table-driven ones build a new one per case, so no typed text or written
// file carries over to the next check.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitWindowTests(); }

  void typingLooksUpAtEveryKeystroke();
  void typedComboTextIsNoPick();
  void buttonsRunTheirCommands();
  void menuShortcutsWinOverTheFocusedBox();
  void accessKeysOpenTheMenus();
  void toolbarKeysAndGaps();
  void theWindowShowsTheRegistrysCommandsAndNoOthers();
};

void WindowTest::typingLooksUpAtEveryKeystroke() {
  Session s;
  QVERIFY(s.Ready());
  // Before a pick the label is empty and the lookup finds nothing.
  Type(s, Control::txtAzimuthalModeNumber, QStringLiteral("1"));
  Type(s, Control::txtRadialModeNumber, QStringLiteral("1"));
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QString());

  // m and n already hold 1 and 1, so the pick alone must trigger the lookup: no key is typed
  // between it and the eigenvalue check.
  Pick(s, 0);
  QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QStringLiteral("OTE"));
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTE", 1, 1));
  // The literal pins the digits too, so the check does not rest on the table helper alone.
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QStringLiteral("1.84118378134066"));

  // "12" typed into m: "1" looks up (1, 1), then "12" looks up (12, 1).
  Type(s, Control::txtAzimuthalModeNumber, QString());
  // Two separate key clicks on the emptied box, so that the state after the first digit can be
  // checked before the second arrives.
  QTest::keyClick(s.Box(Control::txtAzimuthalModeNumber), Qt::Key_1);
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTE", 1, 1));
  QTest::keyClick(s.Box(Control::txtAzimuthalModeNumber), Qt::Key_2);
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTE", 12, 1));
  // Guards the check above: if (12, 1) and (1, 1) had the same text, it would pass even when the
  // second key looked nothing up.
  QVERIFY(TableEigenValue("OTE", 12, 1) != TableEigenValue("OTE", 1, 1));

  // A pick of another entry looks up the other family.
  Pick(s, 1);
  QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QStringLiteral("OTM"));
  // m is still 12 and n still 1 from the typing above, so the entry expected here is (12, 1) of
  // the new family.
  QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), TableEigenValue("OTM", 12, 1));

  // Editing the frequency clears the wavelengths; the phase does not.
  Type(s, Control::txtRealWGDiameter, QStringLiteral("20"));
  Type(s, Control::txtFrequency, QStringLiteral("100"));
  QTest::mouseClick(s.Button("cmdLambdacg"), Qt::LeftButton);
  QVERIFY(!s.Label(Control::lblCutoff)->text().trimmed().isEmpty());
  Type(s, Control::txtPhase, QStringLiteral("5"));
  QVERIFY(!s.Label(Control::lblCutoff)->text().trimmed().isEmpty());
  // One more keystroke is enough to empty both wavelength labels; the button is not pressed again.
  QTest::keyClick(s.Box(Control::txtFrequency), Qt::Key_0);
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
  // Kept to show later that the typed text triggered no lookup: a lookup for XTM would replace
  // this OTE value.
  const QString eigen = s.Box(Control::txtEigenValueUmn)->text();

  QLineEdit* edit = s.Combo()->lineEdit();
  s.Combo()->setFocus();
  // End puts the cursor behind the last letter, so that three backspaces remove exactly the three
  // letters of "OTE", wherever the cursor stood before.
  QTest::keyClick(edit, Qt::Key_End);
  for (int i = 0; i < 3; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QStringLiteral("XTM"));
  // An editable QComboBox by default adds the entered text to its list on Return and makes it the
  // current entry. That is why the label, the eigenvalue and the number of entries are all checked
  // after this key.
  QTest::keyClick(edit, Qt::Key_Return);  // Enter is no pick either
  // The text of the combo box and the picked polarization are separate state: the model takes over
  // "XTM" as text while the result label stays at OTE.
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
  // The name is put together in lower case from the polarization OTE, m = 1, n = 1 and the Sub
  // Name "Test".
  QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), QStringLiteral("ote11test.pfc"));

  // The wavelengths, black while the mode travels, dark blue "Evanecent Wave" when cut off.
  QTest::mouseClick(s.Button("cmdLambdacg"), Qt::LeftButton);
  // The cutoff wavelength is pi times the diameter over the eigenvalue: pi * 20 / 1.84118 =
  // 34.12579 mm. At 10 GHz the free-space wavelength is about 29.98 mm, shorter than that, so the
  // mode travels and a guide wavelength is shown.
  QCOMPARE(s.Label(Control::lblCutoff)->text(), QStringLiteral("34.12579"));
  QCOMPARE(s.Label(Control::lblWGwavelength)->text(), QStringLiteral("62.75056"));
  QCOMPARE(s.Label(Control::lblWGwavelength)->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  // At 5 GHz the free-space wavelength is about 59.96 mm, longer than the cutoff of 34.13 mm, so
  // the same mode is cut off.
  Type(s, Control::txtFrequency, QStringLiteral("5"));
  QTest::mouseClick(s.Button("cmdLambdacg"), Qt::LeftButton);
  QCOMPARE(s.Label(Control::lblWGwavelength)->text(), QStringLiteral("Evanecent Wave"));
  QCOMPARE(s.Label(Control::lblWGwavelength)->palette().color(QPalette::WindowText), QColor(0, 0, 192));
  // The cutoff follows from the guide and the mode alone, so the new frequency leaves it as it
  // was.
  QCOMPARE(s.Label(Control::lblCutoff)->text(), QStringLiteral("34.12579"));
  // A result longer than its place is shown whole.
  QVERIFY(s.Label(Control::lblWGwavelength)->width() >= s.Label(Control::lblWGwavelength)->sizeHint().width());
  CheckMirrored(s);
}

void WindowTest::menuShortcutsWinOverTheFocusedBox() {
  struct Case {
    const char* keys;
    Control focus;
    std::function<void(Session&)> check;
  };
  // Ctrl+A and Ctrl+X are also editing keys of a line edit. An empty selection shows that the box
  // did not select all, and the unchanged text that it did not cut or take the letter. The combo
  // box is asked through its line edit, which holds the selection.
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
         // The focus was in Sub Name, so an empty frequency shows that the command cleared the
         // form and not just the focused box.
         QCOMPARE(s.Box(Control::txtFrequency)->text(), QString());
         QCOMPARE(s.Label(Control::lblPolarizationResult)->text(), QString());
         QCOMPARE(s.Combo()->currentText(), QStringLiteral("OTE"));  // the list keeps its text
       }},
      {"Ctrl+O", Control::txtSubName,
       [](Session& s) {
         QCOMPARE(s.dialog.requests.size(), size_t{1});
         QCOMPARE(s.dialog.requests[0].title, std::string("File Open"));
         QCOMPARE(s.dialog.requests[0].filterIndex, 2);
         // The form held "Test" before, so "Disk" can only come from the record in open.pfc.
         QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Disk"));
         QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), s.Path("open.pfc"));
         // Open from the menu leaves a blank before the number; Open from the toolbar, tested
         // further down, does not. The two expected texts differ on purpose.
         QCOMPARE(s.Box(Control::txtEigenValueUmn)->text(), QStringLiteral(" 1.84118378134066"));
       }},
      {"Ctrl+S", Control::txtSubName,
       [](Session& s) {
         // Save writes under the name made from the form, although the file name box holds
         // mine.pfc. Save As, below, is the one that writes mine.pfc, so the two commands cannot
         // be mistaken for each other.
         QVERIFY(QFile::exists(s.Path("ote11test.pfc")));
         QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Test"));
       }},
      {"Ctrl+A", Control::txtFrequency,
       [&](Session& s) {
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
         // The shell of the session counts the request to quit, so the test goes on and can still
         // look at the box.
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
    // A value that is not the table's, so that Ctrl+U has something visible to replace.
    Type(s, Control::txtEigenValueUmn, QStringLiteral("2"));  // typed by hand
    {
      // The block ends the life of the QFile, which flushes and closes it. Without that the record
      // could still sit in the buffer when Ctrl+O reads the file.
      QFile f(s.Path("open.pfc"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("\"Disk\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,0,0\r\n");
    }
    s.dialog.next = s.Path("open.pfc").toStdString();

    // The cast gives both branches of the conditional one type; a combo box and a line edit
    // pointer have none in common without it.
    QWidget* focus = c.focus == Control::cboPolarization ? static_cast<QWidget*>(s.Combo()) : s.Box(c.focus);
    focus->setFocus();
    // Focus may arrive only after events are handled, and keys sent earlier would go to another
    // widget, so the test waits for it.
    QTRY_VERIFY(focus->hasFocus());
    // The keys go to the widget that has the focus, not to the window. A line edit may claim its
    // editing keys before a shortcut sees them, and this is the contest the menu has to win.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(c.keys)));
    c.check(s);
    // A failed QCOMPARE inside a check returns from that lambda alone. The loop therefore asks for
    // the failure itself, names the case and stops.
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
  // The letter goes to the open menu without Alt. Sub Name held "Test", so its being empty
  // afterwards shows that New really ran.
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
  {
    // The registry's toolbar buttons in its order, a placeholder of zero width where a row
    // asks for a gap before its button.
    Session s;
    QToolBar* bar = s.window.Toolbar();
    QCOMPARE(bar->objectName(), QStringLiteral("Toolbar2"));
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    const QList<QAction*> actions = bar->actions();
    // The place in the toolbar, moved on once for a gap and once for a button. It must end at the
    // number of actions, or the toolbar holds something no row asked for.
    qsizetype i = 0;
    for (const Command& c : Commands()) {
      if (c.toolbar.key.empty()) continue;
      const QString key = Text(c.toolbar.key);
      if (c.toolbar.gapBefore) {
        QVERIFY2(i < actions.size(), qPrintable(key));
        QCOMPARE(actions[i]->data().toString(), QString());
        QCOMPARE(bar->widgetForAction(actions[i])->width(), 0);
        // Gaps are numbered by their place among all actions, counted from 1, not among the gaps:
        // those at places 6 and 9 are Toolbar2Gap6 and Toolbar2Gap9.
        QCOMPARE(actions[i]->objectName(), QStringLiteral("Toolbar2Gap%1").arg(i + 1));
        ++i;
      }
      QVERIFY2(i < actions.size(), qPrintable(key));
      QCOMPARE(actions[i]->data().toString(), key);
      QCOMPARE(actions[i]->objectName(), QStringLiteral("Toolbar2") + key);
      QCOMPARE(bar->widgetForAction(actions[i])->objectName(), QStringLiteral("Toolbar2") + key);
      QCOMPARE(actions[i]->toolTip(), Text(c.toolbar.tooltip));
      // An icon whose picture could not be loaded gives a null pixmap, while the action itself
      // would look complete.
      QVERIFY2(!actions[i]->icon().pixmap(16, 16).isNull(), qPrintable(key));
      ++i;
    }
    QCOMPARE(actions.size(), i);
    // A fixed number, because an empty registry and an empty toolbar would agree with each other
    // as well.
    QCOMPARE(i, qsizetype{10});  // eight buttons and two gaps
  }

  struct Case {
    // Counted from 1 with the gaps included, so 6 and 9 are missing from the cases; they get a
    // test of their own below.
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
  // Gives each button something visible to change: a file name unlike the one made from the form,
  // an eigenvalue unlike the table's and a record on disk with another Sub Name.
  const auto prepare = [](Session& s) {
    FillTe11(s);
    Type(s, Control::txtOpenNewFile, QStringLiteral("mine.pfc"));
    Type(s, Control::txtEigenValueUmn, QStringLiteral("2"));
    QFile f(s.Path("open.pfc"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\"Disk\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,0,0\r\n");
    // Closed by hand, so that the whole record is on disk before a click on Open reads it.
    f.close();
    s.dialog.next = s.Path("open.pfc").toStdString();
  };
  for (const Case& c : cases) {
    Session s;
    QVERIFY(s.Ready());
    prepare(s);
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
    std::vector<std::string> before;
    // The texts of all controls are kept, so that a change anywhere in the form is noticed, not
    // just in the boxes a command is known to touch.
    for (int i = 0; i < tavora::kControlCount; ++i) before.push_back(s.model.Text(static_cast<Control>(i)));
    QAction* action = s.window.Toolbar()->actions()[gap - 1];
    // The gap has no width and so no middle to click on; the point is given explicitly, at its
    // left edge and 5 pixels down.
    QTest::mouseClick(s.window.Toolbar()->widgetForAction(action), Qt::LeftButton, {}, QPoint(0, 5));
    for (int i = 0; i < tavora::kControlCount; ++i) QCOMPARE(s.model.Text(static_cast<Control>(i)), before[size_t(i)]);
    QVERIFY(s.dialog.requests.empty());
    QCOMPARE(s.shell.help + s.shell.about + s.shell.quit, 0);
    // open.pfc comes from the preparation above. Any further file would mean that the click had
    // saved something or started a run.
    QCOMPARE(QDir(s.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("open.pfc")});
  }
}

// Every place of every row is a widget of the window with the row's name, caption and
// shortcut, in the menu and at the separator the row says; and every menu item and command
// button of the window is a row's, so that nothing is built beside the registry.
void WindowTest::theWindowShowsTheRegistrysCommandsAndNoOthers() {
  Session s;
  QVERIFY(s.Ready());
  const QList<QAction*> bar = s.window.menuBar()->actions();
  // Compared first, because the loop uses the index of the menu bar for the registry's list as
  // well.
  QCOMPARE(bar.size(), qsizetype(tavora::CommandMenus().size()));
  for (qsizetype i = 0; i < bar.size(); ++i) {
    QCOMPARE(bar[i]->menu()->objectName(), Text(tavora::CommandMenus()[size_t(i)].name));
    QCOMPARE(bar[i]->menu()->title(), Text(tavora::CommandMenus()[size_t(i)].caption));
  }
  // Counted from the rows here and from the window further down. The lookups show that each row
  // has its widget; equal counts then show that the window has no further ones.
  int items = 0, buttons = 0;
  for (const Command& c : Commands()) {
    if (!c.menu.name.empty()) {
      const QString name = Text(c.menu.name);
      auto* menu = s.window.findChild<QMenu*>(Text(c.menu.menu));
      QVERIFY2(menu, qPrintable(name));
      const QList<QAction*> actions = menu->actions();
      const auto at = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->objectName() == name; });
      QVERIFY2(at != actions.end(), qPrintable(name + QStringLiteral(" is not in its menu")));
      QCOMPARE((*at)->text(), Text(c.menu.caption));
      QCOMPARE((*at)->shortcut(), QKeySequence(Text(c.menu.shortcut)));
      // The test for the first place comes before the step back, since nothing precedes the first
      // item. A row that asks for a separator but stands at the top of its menu therefore fails.
      QCOMPARE(at != actions.begin() && (*(at - 1))->isSeparator(), c.menu.separatorBefore);
      ++items;
    }
    // The registry also holds buttons of other forms, such as About's OK. They are not in this
    // window, so counting them would spoil the comparison at the end.
    if (!c.button.name.empty() && c.button.form == tavora::kMainForm) {
      // The name is a view, while Button takes a C string; the temporary std::string supplies the
      // closing zero and lives until the call is over.
      QPushButton* button = s.Button(std::string(c.button.name).c_str());
      QVERIFY2(button, std::string(c.button.name).c_str());
      QCOMPARE(button->text(), Text(c.button.caption));
      ++buttons;
    }
  }
  int shownItems = 0, shownButtons = 0;
  for (QAction* b : bar) {
    for (QAction* a : b->menu()->actions()) shownItems += !a->isSeparator();
  }
  // Counts just the push buttons whose name begins with "cmd"; a button under another name would
  // not be noticed here.
  for (QPushButton* b : s.window.findChildren<QPushButton*>()) shownButtons += b->objectName().startsWith(u"cmd");
  QCOMPARE(shownItems, items);
  QCOMPARE(shownButtons, buttons);

  // About's OK, the other window's button of the registry.
  gui::AboutWindow about(&s.window);
  const Command* ok = tavora::FindButton("Command1");
  // The pointer is tested before the form is read, so a missing row fails the test instead of
  // crashing it.
  QVERIFY(ok && ok->button.form == tavora::kAboutForm);
  auto* button = about.findChild<QPushButton*>(Text(ok->button.name));
  QVERIFY(button);
  QCOMPARE(button->text(), Text(ok->button.caption));
}

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is defined in a
// .cpp, so its moc output has to be included after it.
QTEST_MAIN(WindowTest)
#include "commands_test.moc"
