// Writes a picture of the main window, filled in for the fundamental mode TE11 and halfway
// through its first component, as a user would see it: tavora_screenshot OUT.png
// Run it on a real display or under Xvfb: xvfb-run -a build/bin/tavora_screenshot docs/screenshot.png
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/mainform.h"
#include "gui/look.h"
#include "gui/mainwindow.h"
#include "support/modes.h"

namespace {

void Type(tavora::gui::MainWindow& window, tavora::Control c, const char* text) {
  auto* edit = qobject_cast<QLineEdit*>(window.ControlWidget(c));
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavora_screenshot OUT.png\n");
    return 2;
  }
  tavora::gui::ApplyTavoraLook(app);
  tavora::MainFormModel model;
  tavora::gui::MainWindow window(model);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;

  using tavora::Control;
  model.PickPolarization(0);  // OTE, as a click in the list does
  for (const auto& [box, text] : tavora::testing::Te11Example().Texts()) Type(window, box, text.c_str());
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdMakeFileName")), Qt::LeftButton);
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdLambdacg")), Qt::LeftButton);

  // The first component of a calculation, a good third of the way through.
  model.Params().ComponentName = std::string("EX");
  model.SetProgressColour(tavora::kRed);
  model.ShowProgress(37.5);
  QTest::qWait(50);

  const QPixmap picture = window.grab();
  return picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
