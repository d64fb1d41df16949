#pragma once
// The help: the program's own HTML pages, bundled in its resources, in a modeless window
// that opens on the contents page.

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace tavora::gui {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  HelpWindow();

  static QUrl ContentsUrl();

  // Opens the contents page and brings the window to the front.
  void ShowContents();
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace tavora::gui
