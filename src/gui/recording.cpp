/*
 * Connects the main window's Qt signals to an ActionRecorder, so that what the user does is
 * written down as it happens. RecordSession walks the controls, then the command registry; dialogs
 * that may not exist yet are hooked from the menu item that opens them. The recorder is held by
 * reference throughout and must outlive the connections.
 */
#include "gui/recording.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "gui/exportdialog.h"
#include "gui/mainwindow.h"
#include "gui/modechartdialog.h"
#include "gui/progressbox.h"

namespace tavora::gui {
namespace {

// Closing the window ends the program as Exit does.
class CloseRecorder : public QObject {
 public:
  CloseRecorder(QObject* parent, ActionRecorder& recorder) : QObject(parent), recorder_(recorder) {}

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Close) recorder_.Ran(*FindMenuItem("miQuit"), {.from = CommandPlace::Menu});
    // False passes the event on; true would swallow it and the window would not close.
    return false;
  }

 private:
  ActionRecorder& recorder_;
};

// The dialogs that change the model are made at their first opening: they are listened to
// then, once. Their answer is a row of the registry of its own.
void RecordDialogsOnOpening(MainWindow& window, ActionRecorder& recorder, const Command& command, QAction* item) {
  const Command* answer = AnswerOf(command.opens);
  if (!answer) return;
  if (command.opens == CommandWindow::Export) {
    QObject::connect(item, &QAction::triggered, &window, [&window, &recorder, answer] {
      // The window's own slot must be connected before this one: Qt runs slots in connection
      // order, and the dialog has to exist here. While it is null, the next trigger tries again.
      ExportDialog* dialog = window.Exports();
      if (!dialog || dialog->property("recorded").toBool()) return;
      // Without this mark a second opening would connect again and record each acceptance twice.
      dialog->setProperty("recorded", true);
      QObject::connect(dialog, &QDialog::accepted, &window, [dialog, &recorder, answer] {
        // The choices are read at acceptance, not at opening, so later changes in the dialog
        // count.
        recorder.Ran(*answer,
                     {.from = CommandPlace::Answer, .formats = dialog->Formats(), .rotation = dialog->Rotating()});
      });
    });
  } else if (command.opens == CommandWindow::ModeChart) {
    QObject::connect(item, &QAction::triggered, &window, [&window, &recorder, answer] {
      ModeChartDialog* chart = window.ModeChart();
      if (!chart || chart->property("recorded").toBool()) return;
      chart->setProperty("recorded", true);
      QObject::connect(chart, &ModeChartDialog::Picked, chart, [&recorder, answer](const ModeChartEntry& e) {
        recorder.Ran(*answer, {.from = CommandPlace::Answer, .family = e.family, .m = e.row.m, .n = e.row.n});
      });
    });
  }
}

// The length is passed because a string_view need not end in a zero byte.
QString Name(std::string_view name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())); }

}  // namespace

void RecordSession(MainWindow& window, ActionRecorder& recorder) {
  for (int i = 0; i < kControlCount; ++i) {
    const auto c = static_cast<Control>(i);
    QWidget* w = window.ControlWidget(c);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // activated, like textEdited below, fires on user input only, so values set by the program
      // are not recorded.
      QObject::connect(combo, &QComboBox::activated, &window, [&recorder](int index) { recorder.Picked(index); });
      // An editable combo box goes on with its line edit; a fixed list gives null, which fails the
      // cast below.
      w = combo->lineEdit();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      QObject::connect(edit, &QLineEdit::textEdited, &window,
                       [&recorder, c](const QString& text) { recorder.Edited(c, text.toStdString()); });
    }
  }
  // Every place of every command of the main window; About's OK is the About window's.
  for (const Command& command : Commands()) {
    // The slots keep a reference to the registry row, so the rows must live as long as the
    // connections.
    const auto ran = [&recorder, &command](CommandPlace from) {
      return [&recorder, &command, from] { recorder.Ran(command, {.from = from}); };
    };
    if (!command.button.name.empty() && command.button.form == kMainForm) {
      if (auto* button = window.findChild<QPushButton*>(Name(command.button.name))) {
        QObject::connect(button, &QPushButton::clicked, &window, ran(CommandPlace::Button));
      }
    }
    if (!command.menu.name.empty()) {
      if (auto* item = window.findChild<QAction*>(Name(command.menu.name))) {
        QObject::connect(item, &QAction::triggered, &window, ran(CommandPlace::Menu));
        RecordDialogsOnOpening(window, recorder, command, item);
      }
    }
    if (!command.toolbar.key.empty()) {
      if (auto* button = window.findChild<QAction*>(QStringLiteral("Toolbar2") + Name(command.toolbar.key))) {
        QObject::connect(button, &QAction::triggered, &window, ran(CommandPlace::Toolbar));
      }
    }
  }
  QObject::connect(window.Picture(), &ProgressBoxWidget::doubleClicked, &window,
                   [&recorder] { recorder.DoubleClicked(); });
  // The window owns the filter, which therefore goes when the window does.
  window.installEventFilter(new CloseRecorder(&window, recorder));
}

}  // namespace tavora::gui
