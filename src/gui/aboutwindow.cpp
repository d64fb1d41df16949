/*
 * Builds a small fixed-size white window from child widgets placed by hand, with no layout to move
 * them. The constructor sets the window's font and palette first, then adds the children, which
 * inherit them unless they set their own. The one later action is the OK handler, which hides the
 * window without destroying it, so the same object can be shown again.
 */
#include "gui/aboutwindow.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "common/version.h"
#include "gui/look.h"
#include "gui/twips.h"

namespace tavora::gui {

// The window has no Qt parent, so its creator must also delete it. mainWindow is remembered but
// not owned: it may be null, otherwise it must outlive this window, because the OK handler uses
// it.
AboutWindow::AboutWindow(QWidget* mainWindow) : QWidget(nullptr, Qt::Window), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("About"));
  setWindowTitle(QStringLiteral("About"));
  setFont(WindowFont());
  setFixedSize(Px(5550), Px(3015));
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("Image1"));
  icon->setGeometry(TwipRect(360, 240, 480, 480));
  icon->setPixmap(QPixmap(QStringLiteral(":/icons/tavora.png")));

  const QFont large = WindowFont(12);
  auto* name = new QLabel(QStringLiteral("Tavora"), this);
  name->setObjectName(QStringLiteral("lblName"));
  name->setFont(large);
  name->move(Px(1440), Px(180));
  // Sized after the font is set, because adjustSize measures the text in the label's current font.
  name->adjustSize();
  // The number is project(VERSION)'s, the same that --version prints.
  auto* version = new QLabel(
      QStringLiteral("Ver ") + QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size())), this);
  version->setObjectName(QStringLiteral("lblVersion"));
  version->setFont(large);
  version->move(Px(2700), Px(180));
  version->adjustSize();

  // The two-pixel rule under the name.
  auto* rule = new QWidget(this);
  rule->setObjectName(QStringLiteral("Line1"));
  // Both end columns belong to the line, hence the 1 added to the difference.
  rule->setGeometry(Px(120), Px(1260), Px(5340) - Px(120) + 1, 2);
  rule->setAutoFillBackground(true);
  QPalette rp = rule->palette();
  rp.setColor(QPalette::Window, Qt::black);
  rule->setPalette(rp);

  auto* description = new QLabel(QString::fromLatin1(kAboutDescription), this);
  description->setObjectName(QStringLiteral("lblDescription"));
  // Wrapping has to be on before heightForWidth is asked below.
  description->setWordWrap(true);
  description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const QRect place = TwipRect(360, 1500, 4695, 765);
  // The place is kept; only a font that needs more lines than the place holds gets them.
  description->setGeometry(place.x(), place.y(), place.width(),
                           std::max(place.height(), description->heightForWidth(place.width())));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("Command1"));
  ok->setGeometry(TwipRect(3840, 2520, 1215, 375));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    hide();
    if (mainWindow_) {
      mainWindow_->show();
      mainWindow_->raise();
      mainWindow_->activateWindow();
    }
  });
}

}  // namespace tavora::gui
