#pragma once
// The window driven as a user drives it: real widgets on the offscreen platform, keys and
// mouse clicks through Qt Test, and fakes for the help, the About window, the end of the
// program and the file-open dialog where the real ones would get in the way. What every
// file of the window's tests shares: a freshly started program and the ways a user works it.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "app/mainform.h"
#include "gui/look.h"
#include "gui/mainwindow.h"
#include "modemath/eigenvalue.h"
#include "support/fakes.h"
#include "support/modes.h"
#include "support/scratch.h"

using tavora::Control;
using tavora::MainFormModel;
namespace gui = tavora::gui;

namespace tavora::testing {

// A freshly started program: the model, the window over it, fakes for the platform, and a
// scratch folder as the working directory.
struct Session {
  QTemporaryDir dir;
  MainFormModel model;
  FakeShell shell;
  FakeFileOpenDialog dialog;
  gui::MainWindow window{model};

  Session() {
    model.SetWorkingDirectory(dir.path().toStdString());
    model.SetShell(&shell);
    model.SetFileOpenDialog(&dialog);
    window.show();
    window.activateWindow();
  }
  bool Ready() { return dir.isValid() && QTest::qWaitForWindowActive(&window); }

  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QLineEdit* Box(Control c) const { return qobject_cast<QLineEdit*>(window.ControlWidget(c)); }
  QLabel* Label(Control c) const { return qobject_cast<QLabel*>(window.ControlWidget(c)); }
  QComboBox* Combo() const { return window.findChild<QComboBox*>(QStringLiteral("cboPolarization")); }
  QPushButton* Button(const char* name) const { return window.findChild<QPushButton*>(QString::fromLatin1(name)); }
  QString Shown(Control c) const {
    if (c == Control::cboPolarization) return Combo()->currentText();
    if (QLineEdit* e = Box(c)) return e->text();
    return Label(c)->text();
  }
};

// Every control shows what the model holds.
inline void CheckMirrored(const Session& s) {
  for (int i = 0; i < tavora::kControlCount; ++i) {
    const auto c = static_cast<Control>(i);
    QVERIFY2(s.Shown(c) == QString::fromStdString(s.model.Text(c)), tavora::ControlName(c));
  }
}

// Empties a box with the keyboard and types text into it, one key at a time.
inline void Type(Session& s, Control c, const QString& text) {
  QLineEdit* edit = s.Box(c);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_End);
  while (!edit->text().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// Opens the polarization list and clicks its entry.
inline void Pick(Session& s, int index) {
  QComboBox* combo = s.Combo();
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  QTRY_VERIFY(view->isVisible());
  const QRect item = view->visualRect(view->model()->index(index, 0));
  QTest::mouseMove(view->viewport(), item.center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
  QTRY_VERIFY(!view->isVisible());
}

// The inputs of the fundamental mode TE11 in a guide of 20 mm at 10 GHz on a grid of 16.
inline void FillTe11(Session& s, const char* frequency = "10") {
  const ModeBoxes mode{.frequency = frequency};
  Pick(s, s.Combo()->findText(QString::fromStdString(mode.polarization)));
  for (const auto& [box, text] : mode.Texts()) Type(s, box, QString::fromStdString(text));
}

inline QString TableEigenValue(const char* polarization, double m, double n) {
  tavora::Value u;
  tavora::FindEigenValueUmn(polarization, m, n, u);
  return u.IsNumber() ? QString::number(u.Number(), 'g', 15) : QString();
}

inline QByteArray ReadAll(const QString& path) {
  return QByteArray::fromStdString(ReadFile(QFile::encodeName(path).toStdString()));
}

inline const QStringList kTeFiles = {QStringLiteral("ote11test.ex"), QStringLiteral("ote11test.ey"),
                                     QStringLiteral("ote11test.hx"), QStringLiteral("ote11test.hy"),
                                     QStringLiteral("ote11test.hz")};

// The offscreen platform tells of every window feature it lacks; that says nothing here.
inline QtMessageHandler defaultHandler = nullptr;
inline void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
  defaultHandler(type, context, message);
}

inline QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }
inline QRgb NotXor(QRgb background, QRgb colour) { return ~(background ^ colour) & 0xFFFFFF; }

// The one-time set-up of a window test program: the platform's chatter about what it lacks
// silenced, and the program's look.
inline void InitWindowTests() {
  defaultHandler = qInstallMessageHandler(QuietHandler);
  gui::ApplyTavoraLook(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

// Chooses an item of the Calculation menu with the keyboard, Alt+C and its access key, as
// the user does; false when the menu did not open.
inline bool ChooseCalculationItem(Session& s, Qt::Key key) {
  s.window.activateWindow();
  if (!QTest::qWaitForWindowActive(&s.window)) return false;
  QTest::keyClick(&s.window, Qt::Key_C, Qt::AltModifier);
  auto* menu = s.window.findChild<QMenu*>(QStringLiteral("miCal"));
  if (!QTest::qWaitFor([&] { return menu->isVisible(); })) return false;
  QTest::keyClick(menu, key);
  return QTest::qWaitFor([&] { return !menu->isVisible(); });
}

}  // namespace tavora::testing
