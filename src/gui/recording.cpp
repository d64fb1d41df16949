#include "gui/recording.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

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
    if (event->type() == QEvent::Close) recorder_.Menu("miQuit");
    return false;
  }

 private:
  ActionRecorder& recorder_;
};

// The dialogs that change the model are made at their first opening: they are listened to
// then, once.
void RecordDialogsOnOpening(MainWindow& window, ActionRecorder& recorder, QAction* item) {
  const QString name = item->objectName();
  if (name == QLatin1String("miExport")) {
    QObject::connect(item, &QAction::triggered, &window, [&window, &recorder] {
      ExportDialog* dialog = window.Exports();
      if (!dialog || dialog->property("recorded").toBool()) return;
      dialog->setProperty("recorded", true);
      QObject::connect(dialog, &QDialog::accepted, &window,
                       [dialog, &recorder] { recorder.Exported(dialog->Formats(), dialog->Rotating()); });
    });
  } else if (name == QLatin1String("miModeChart")) {
    QObject::connect(item, &QAction::triggered, &window, [&window, &recorder] {
      ModeChartDialog* chart = window.ModeChart();
      if (!chart || chart->property("recorded").toBool()) return;
      chart->setProperty("recorded", true);
      const auto picked = [chart, &recorder](int row) {
        if (row < 0 || row >= static_cast<int>(chart->Entries().size())) return;
        const ModeChartEntry& e = chart->Entries()[static_cast<size_t>(row)];
        recorder.ChartPicked(e.family, e.row.m, e.row.n);
      };
      QObject::connect(chart->Table(), &QTableWidget::cellDoubleClicked, chart,
                       [picked](int row, int /*column*/) { picked(row); });
      if (auto* pick = chart->findChild<QPushButton*>(QStringLiteral("cmdChartPick"))) {
        QObject::connect(pick, &QPushButton::clicked, chart, [chart, picked] { picked(chart->Table()->currentRow()); });
      }
    });
  }
}

}  // namespace

void RecordSession(MainWindow& window, ActionRecorder& recorder) {
  for (int i = 0; i < kControlCount; ++i) {
    const auto c = static_cast<Control>(i);
    QWidget* w = window.ControlWidget(c);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      QObject::connect(combo, &QComboBox::activated, &window, [&recorder](int index) { recorder.Picked(index); });
      w = combo->lineEdit();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      QObject::connect(edit, &QLineEdit::textEdited, &window,
                       [&recorder, c](const QString& text) { recorder.Edited(c, text.toStdString()); });
    }
  }
  for (const char* name : {"cmdFindUmn", "cmdLambdacg", "cmdCal", "cmdMakeFileName"}) {
    if (auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name))) {
      QObject::connect(button, &QPushButton::clicked, &window, [&recorder, name] { recorder.Clicked(name); });
    }
  }
  for (QAction* action : window.findChildren<QAction*>()) {
    const std::string name = action->objectName().toStdString();
    const std::string key = action->data().toString().toStdString();
    if (name.rfind("mi", 0) == 0) {
      QObject::connect(action, &QAction::triggered, &window, [&recorder, name] { recorder.Menu(name); });
      RecordDialogsOnOpening(window, recorder, action);
    } else if (name.rfind("Toolbar2", 0) == 0 && !key.empty()) {
      QObject::connect(action, &QAction::triggered, &window, [&recorder, key] { recorder.Toolbar(key); });
    }
  }
  QObject::connect(window.Picture(), &ProgressBoxWidget::doubleClicked, &window,
                   [&recorder] { recorder.DoubleClicked(); });
  window.installEventFilter(new CloseRecorder(&window, recorder));
}

}  // namespace tavora::gui
