// The real About window, help window and file-open dialog behind the model.
#include "gui/platform.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>

#include "gui/aboutwindow.h"
#include "gui/helpwindow.h"
#include "gui/window_session.h"

using namespace tavora::testing;

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs this slot once, before the first test.
  void initTestCase() { InitWindowTests(); }

  void aboutWindowIsModelessAndReused();
  void helpOpensOnItsContents();
  void fileDialogOffersTheFiltersAndReturnsThePath();
};

void WindowTest::aboutWindowIsModelessAndReused() {
  Session s;
  gui::QtShell shell(&s.window);
  s.model.SetShell(&shell);
  QVERIFY(s.Ready());
  // No About window exists until one is asked for, so the pointer checked below comes from the
  // shortcut.
  QVERIFY(!shell.About());

  // The focus sits in a text box so that the shortcut is proved to work while the user is typing.
  s.Box(Control::txtSubName)->setFocus();
  QTest::keySequence(s.Box(Control::txtSubName), QKeySequence(QStringLiteral("Ctrl+B")));
  gui::AboutWindow* about = shell.About();
  QVERIFY(about);
  QTRY_VERIFY(about->isVisible());
  QCOMPARE(about->objectName(), QStringLiteral("About"));
  QCOMPARE(about->windowTitle(), QStringLiteral("About"));
  QVERIFY(!about->isModal());
  // At 96 dots per inch a pixel is 1440 / 96 = 15 twips: 5550 / 15 = 370 and 3015 / 15 = 201.
  QCOMPARE(about->size(), QSize(370, 201));  // 5550 x 3015 twips
  QCOMPARE(about->palette().color(QPalette::Window), QColor(Qt::white));
  QVERIFY(!about->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
  auto* name = about->findChild<QLabel*>(QStringLiteral("lblName"));
  QCOMPARE(name->text(), QStringLiteral("Tavora"));
  QCOMPARE(name->font().pointSizeF(), 12.0);
  auto* version = about->findChild<QLabel*>(QStringLiteral("lblVersion"));
  QCOMPARE(version->text(), QStringLiteral("Ver " TAVORA_TEST_VERSION));
  QCOMPARE(version->font().pointSizeF(), 12.0);
  QCOMPARE(about->findChild<QWidget*>(QStringLiteral("Line1"))->geometry(), QRect(8, 84, 349, 2));
  auto* description = about->findChild<QLabel*>(QStringLiteral("lblDescription"));
  QCOMPARE(description->text(),
           QStringLiteral("This soft is the calculation of electromagnetic field profile in the smooth circular "
                          "waveguide. The output can be viewed by my soft Fendrel to show as 3D patterns.."));
  QVERIFY(description->geometry().bottom() < about->findChild<QPushButton*>(QStringLiteral("Command1"))->y());

  // Modeless: the main window still takes input while About is open.
  Type(s, Control::txtSubName, QStringLiteral("abc"));
  QCOMPARE(s.model.Text(Control::txtSubName), std::string("abc"));

  auto* ok = about->findChild<QPushButton*>(QStringLiteral("Command1"));
  QCOMPARE(ok->text(), QStringLiteral("OK"));
  QTest::mouseClick(ok, Qt::LeftButton);
  // The click is handled before mouseClick returns, so hiding needs no wait; activation comes
  // through the window system and does.
  QVERIFY(!about->isVisible());
  QTRY_VERIFY(s.window.isActiveWindow());

  // Shown again, the same window.
  s.model.ShowAbout();
  // An equal pointer shows that OK only hid the window; the shell still holds it.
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
    QVERIFY2(html.contains(page), qPrintable(page));
    links << page;
  }
  QString all = browser->toPlainText();
  for (const QString& page : links) {
    // A page that fails to load leaves little or no text, which the length check catches before
    // the phrases are searched.
    browser->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
    QVERIFY2(browser->toPlainText().size() > 300, qPrintable(page));
    all += browser->toPlainText();
  }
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
  // The search runs over the joined text, so a phrase may stand on any page. fromUtf8 is needed
  // for the superscript two in "N² lines".
  for (const char* phrase : phrases) QVERIFY2(all.contains(QString::fromUtf8(phrase)), phrase);

  // Asked again, from the toolbar's Help, the same window is back on its contents page.
  QAction* helpKey = s.window.Toolbar()->actions().last();
  QTest::mouseClick(s.window.Toolbar()->widgetForAction(helpKey), Qt::LeftButton);
  QCOMPARE(shell.Help(), help);
  // The loop left the browser on view.html, so this holds only if asking for help resets the page.
  QCOMPARE(browser->source(), gui::HelpWindow::ContentsUrl());
  s.model.SetShell(&s.shell);
}

void WindowTest::fileDialogOffersTheFiltersAndReturnsThePath() {
  // The input is description|pattern pairs: four parts give two entries, the closing bar adds
  // none, and *.* becomes *.
  QCOMPARE(gui::QtFileOpenDialog::NameFilters("All Files (*.*)|*.*|Parameter Files (*.pfc)|*.pfc|"),
           QStringList({QStringLiteral("All Files (*.*) (*)"), QStringLiteral("Parameter Files (*.pfc) (*.pfc)")}));

  Session s;
  QVERIFY(s.Ready());
  gui::QtFileOpenDialog dialog(&s.window, s.model);
  s.model.SetFileOpenDialog(&dialog);
  // The file lies one folder below the working directory, so the two starting folders compared
  // later differ.
  QDir(s.dir.path()).mkdir(QStringLiteral("sub"));
  const QString file = s.dir.filePath(QStringLiteral("sub/open.pfc"));
  {
    // The inner scope closes the file, so its line is on disk before the dialog's choice is read.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\"Disk\",\"OTE\",1,1,\"1.84118378134066\",7.5,20,10,16,7.5,7.5,0,0\r\n");
  }

  // The user answers the dialog: choose (with a check of what it offers) or cancel.
  QString seenTitle, seenFilter, seenFolder;
  QStringList seenFilters;
  QStringList cutColumns;  // a column of the list narrower than what it shows
  const auto answer = [&](std::optional<QString> choice) {
    // Runs inside the dialog's own event loop, after answer() has returned; choice is therefore
    // copied, while the locals of the test are still alive and can be captured by reference.
    QTimer::singleShot(0, [&, choice] {
      QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      seenTitle = d->windowTitle();
      seenFilters = d->nameFilters();
      seenFilter = d->selectedNameFilter();
      // Read before selectFile, which moves the dialog to the chosen file's folder.
      seenFolder = d->directory().absolutePath();
      if (choice) d->selectFile(*choice);  // the list shows the chosen file's folder
      // treeView is the detail list of Qt's own dialog; without it the else branch leaves an entry
      // that fails the later comparison.
      if (auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // The folder is read on a thread of the dialog's own; the columns then fit it.
        (void)QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; });
        // Rows can arrive before the columns are resized, hence the short extra wait.
        QTest::qWait(50);
        if (list->model()->rowCount(list->rootIndex()) == 0) cutColumns << QStringLiteral("an empty list");
        const QModelIndex root = list->rootIndex();
        for (int c = 0; c < list->header()->count(); ++c) {
          // Each column must hold its header and its widest cell; a hidden list counts every
          // column as cut.
          int widest = list->fontMetrics().horizontalAdvance(list->model()->headerData(c, Qt::Horizontal).toString());
          for (int r = 0; r < list->model()->rowCount(root); ++r) {
            const QString text = list->model()->index(r, c, root).data().toString();
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(text));
          }
          if (!list->isVisible() || list->columnWidth(c) < widest) {
            cutColumns << list->model()->headerData(c, Qt::Horizontal).toString();
          }
        }
      } else {
        cutColumns << QStringLiteral("no list");
      }
      if (choice) {
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
        // QFileDialog's version still runs.
        static_cast<QDialog*>(d)->accept();
      } else {
        d->reject();
      }
    });
  };

  answer(file);
  s.Box(Control::txtSubName)->setFocus();
  QTest::keySequence(s.Box(Control::txtSubName), QKeySequence(QStringLiteral("Ctrl+O")));
  // keySequence returns only once the dialog has closed, so the seen values are already filled in.
  QCOMPARE(seenTitle, QStringLiteral("File Open"));
  QCOMPARE(seenFilters.size(), qsizetype{2});
  QCOMPARE(seenFilter, QStringLiteral("Parameter Files (*.pfc)"));  // as the user sees it
  QCOMPARE(seenFolder, QDir(s.dir.path()).absolutePath());
  QCOMPARE(cutColumns, QStringList());  // name, size, type and date in view, whole
  QCOMPARE(s.Box(Control::txtOpenNewFile)->text(), file);
  QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Disk"));

  // The next time it starts in the folder of the previous file; a cancel keeps that file,
  // which Open reads again.
  s.window.activateWindow();
  // Shortcuts reach only the active window, and the closed dialog had taken the activation.
  QVERIFY(QTest::qWaitForWindowActive(&s.window));
  // This edit makes the re-read visible: the box can show "Disk" again only if the file was loaded
  // anew.
  Type(s, Control::txtSubName, QStringLiteral("changed"));
  answer(std::nullopt);
  QTest::keySequence(s.Box(Control::txtSubName), QKeySequence(QStringLiteral("Ctrl+O")));
  QCOMPARE(seenFolder, QFileInfo(file).absolutePath());
  QCOMPARE(s.Box(Control::txtSubName)->text(), QStringLiteral("Disk"));
  s.model.SetFileOpenDialog(&s.dialog);
}

QTEST_MAIN(WindowTest)
#include "platform_test.moc"
