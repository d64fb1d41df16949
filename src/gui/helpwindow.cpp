/*
 * Shows bundled HTML pages in a text browser, with buttons for the contents page and for going
 * back. The browser keeps the page history and drives the Back button through its signals. The
 * constructor already loads the first page, so the program's resources must be registered before
 * it runs.
 */
#include "gui/helpwindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "gui/look.h"

namespace tavora::gui {

HelpWindow::HelpWindow() : QWidget(nullptr, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("Help"));
  setWindowTitle(QStringLiteral("Tavora Help"));
  resize(680, 560);

  browser_->setObjectName(QStringLiteral("helpBrowser"));
  // Pages of running text read best in the font at its natural width.
  QFont text = WindowFont(10);
  // WindowFont narrows its letters; this undoes that for the pages alone.
  text.setStretch(QFont::Unstretched);
  browser_->setFont(text);
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);

  auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
  contents->setObjectName(QStringLiteral("helpContents"));
  auto* back = new QPushButton(QStringLiteral("&Back"), this);
  back->setObjectName(QStringLiteral("helpBack"));
  back->setEnabled(false);
  connect(contents, &QPushButton::clicked, this, [this] { browser_->setSource(ContentsUrl()); });
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  // Connected before the first setSource below, so the button follows the history from the start.
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
  browser_->setSource(ContentsUrl());
}

QUrl HelpWindow::ContentsUrl() { return QUrl(QStringLiteral("qrc:/help/contents.html")); }

void HelpWindow::ShowContents() {
  // A browser already on the contents page is not sent there again. The comparison covers the
  // whole address, so a place reached by an anchor within that page counts as different.
  if (browser_->source() != ContentsUrl()) browser_->setSource(ContentsUrl());
  show();
  raise();
  activateWindow();
}

}  // namespace tavora::gui
