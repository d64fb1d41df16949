#pragma once
// The main window Onde: the Qt widgets of the window's model.
//
// The window is a thin binding: every user edit, pick and click goes to the model, and
// every change the model reports comes back into the widgets. A change the model makes is
// written into its widget with signals blocked, and only user edits (textEdited, never
// textChanged) are forwarded, so a mirrored change never echoes back into the model.

#include <QElapsedTimer>
#include <QMainWindow>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "app/commands.h"
#include "app/mainform.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

namespace tavora::gui {

class ExportDialog;
class ModeChartDialog;
class PreviewWindow;
class ProgressBoxWidget;
class RunGate;

// The window's caption: the program name followed by its description.
inline constexpr const char* kMainCaption = "Tavora EM-FIELD CAL FOR CIRCULAR SMOOTH WAVEGUIDE";

class MainWindow : public QMainWindow, public ModelObserver {
  Q_OBJECT

 public:
  // Binds to model (which must outlive the window) and becomes its observer.
  explicit MainWindow(MainFormModel& model, QWidget* parent = nullptr);
  ~MainWindow() override;

  // ModelObserver
  void ControlChanged(Control c) override;
  // The box is painted at once after a clear, a message and a generator's last column; a
  // report during a Calculation waits until PaintInterval has passed since the last paint
  // (or the Calculation ends), so that a run goes at the speed of its generators. During a run each paint is also where
  // the window answers the user: its close button, Exit (the menu item, Ctrl+X) and Esc, which stops the run; every
  // other key, click and menu is ignored until the run ends.
  void ProgressChanged() override;
  // The least time between two paints of a report within a grid: about 60 a second.
  static constexpr std::chrono::nanoseconds kPaintInterval{1'000'000'000 / 60};
  void SetPaintInterval(std::chrono::nanoseconds interval) { paintInterval_ = interval; }
  // However a calculation started (the button, the menu, the toolbar) and ended: the items
  // that need a complete run are enabled or not, and an open preview shows the new run.
  void CalculationEnded() override;

  // The widget that shows a control of the model.
  QWidget* ControlWidget(Control c) const { return widgets_[static_cast<size_t>(c)]; }
  ProgressBoxWidget* Picture() const { return picture_; }
  QToolBar* Toolbar() const { return toolbar_; }
  // The mode chart, the preview and the export dialog once they have been opened (nothing
  // before).
  ModeChartDialog* ModeChart() const { return modeChart_; }
  PreviewWindow* Preview() const { return preview_.get(); }
  ExportDialog* Exports() const { return exportDialog_; }

  // Calculation > Mode Chart: the chart of the boxes' guide and frequency, modal to the
  // window, created once and refilled at each opening.
  void ShowModeChart();
  // Calculation > Field Preview: the last complete run's picture in a modeless window,
  // created once and reused. Only after a complete calculation.
  void ShowPreview();
  // Calculation > Export: asks which exports of the last complete run to write, modal to
  // the window, and writes them beside the run's field files.
  void ShowExports();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The menus, the toolbar and the push buttons' captions are the command registry's
  // (app/commands.h); only where a button sits is the window's.
  void BuildMenus();
  void BuildToolbar(QWidget* client);
  QPushButton* CommandButton(QWidget* frame, std::string_view name, QRect place);
  // A command given at from: the window it opens, or what it runs on the model.
  void Give(const Command& command, CommandPlace from);
  void BuildFrames(QWidget* client);
  void Mirror(Control c);

  MainFormModel& model_;
  std::array<QWidget*, kControlCount> widgets_{};
  QComboBox* polarization_ = nullptr;
  ProgressBoxWidget* picture_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  std::vector<QAction*> menuActions_;  // their shortcuts win over a focused text box
  QAction* quitAction_ = nullptr;
  QAction* previewAction_ = nullptr;
  QAction* exportAction_ = nullptr;
  ModeChartDialog* modeChart_ = nullptr;
  ExportDialog* exportDialog_ = nullptr;
  std::unique_ptr<PreviewWindow> preview_;
  QElapsedTimer paintClock_;  // since the box was last painted
  std::chrono::nanoseconds paintInterval_ = kPaintInterval;
  bool unpainted_ = false;  // the model's box holds a report not yet painted
  RunGate* gate_ = nullptr;
};

}  // namespace tavora::gui
