#pragma once
// The About window: the program's icon, name and version, and what it is for. Modeless;
// its OK hides it and brings the main window back to the front.

#include <QWidget>

namespace tavora::gui {

inline constexpr const char* kAboutDescription =
    "This soft is the calculation of electromagnetic field profile in the smooth circular waveguide. "
    "The output can be viewed by my soft Fendrel to show as 3D patterns..";

class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  // mainWindow: shown and activated again when the user presses OK.
  explicit AboutWindow(QWidget* mainWindow);

 private:
  QWidget* mainWindow_;
};

}  // namespace tavora::gui
