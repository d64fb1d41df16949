#include "gui/mainwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/rotatingexport.h"
#include "gui/exportdialog.h"
#include "gui/look.h"
#include "gui/modechartdialog.h"
#include "gui/previewwindow.h"
#include "gui/progressbox.h"
#include "gui/twips.h"

namespace tavora::gui {

namespace {

// The window's inner area under the menu bar, in twips.
constexpr int kClientWidth = 9480;
constexpr int kClientHeight = 5655;

const QColor kCaptionRed(255, 0, 0);
const QColor kComboBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);

// The width a result label was placed with; it widens to the right for a longer text.
constexpr const char* kPlacedWidth = "placedWidth";

QString Utf8(const char* text) { return QString::fromUtf8(text); }
QString Utf8(const std::string& text) { return QString::fromStdString(text); }
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The client area: the grey face with the white two-pixel line along its top edge, under
// the menu bar.
class ClientArea : public QWidget {
 public:
  explicit ClientArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OndeClient"));
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, Px(9465) + 1, 2), Qt::white);
  }
};

// The toolbar draws no panel of its own, so the window's face and its white line show
// through between the flat buttons.
class FlatToolBar : public QToolBar {
 public:
  explicit FlatToolBar(QWidget* parent) : QToolBar(parent) {}

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {}
};

// Text colour for a widget inside a frame, whose red caption colour would otherwise pass to
// its children.
void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Text, colour);
  p.setColor(QPalette::ButtonText, colour);
  w->setPalette(p);
}

QGroupBox* MakeFrame(QWidget* client, const char* name, const char* caption, QRect place) {
  auto* frame = new QGroupBox(Utf8(caption), client);
  frame->setObjectName(Utf8(name));
  frame->setGeometry(place);
  QPalette p = frame->palette();
  p.setColor(QPalette::WindowText, kCaptionRed);
  p.setColor(QPalette::Text, kCaptionRed);  // the style takes the caption colour from here
  frame->setPalette(p);
  return frame;
}

// A label that names a field: right-aligned, its text at the top like the boxes beside it.
QLabel* MakeFieldLabel(QWidget* frame, const char* name, const char* caption, QRect place) {
  auto* label = new QLabel(Utf8(caption), frame);
  label->setObjectName(Utf8(name));
  // A place lower than the font's line keeps its top; the text's descenders stay visible.
  label->setGeometry(place.x(), place.y(), place.width(), std::max(place.height(), label->fontMetrics().height()));
  label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  SetTextColour(label, kBlack);
  return label;
}

// A label that shows a result: left-aligned on the grey face, underlined by a line.
QLabel* MakeResultLabel(QWidget* frame, Control c, QRect place, QLine underline) {
  auto* label = new QLabel(frame);
  label->setObjectName(Utf8(ControlName(c)));
  label->setGeometry(place);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setProperty(kPlacedWidth, place.width());
  label->setAutoFillBackground(true);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, kFaceGrey);
  label->setPalette(p);
  SetTextColour(label, kBlack);
  // The underline lies on the label's last row of pixels, so it is a widget of its own
  // stacked above the label.
  auto* line = new QWidget(frame);
  line->setObjectName(label->objectName() + QStringLiteral("Line"));
  line->setGeometry(QRect(underline.p1(), QSize(underline.dx() + 1, 1)));
  line->setAutoFillBackground(true);
  QPalette lp = line->palette();
  lp.setColor(QPalette::Window, kBlack);
  line->setPalette(lp);
  return label;
}

QPushButton* MakeButton(QWidget* frame, std::string_view name, std::string_view caption, QRect place) {
  auto* button = new QPushButton(Utf8(caption), frame);
  button->setObjectName(Utf8(name));
  button->setGeometry(place);
  button->setAutoDefault(false);
  SetTextColour(button, kBlack);
  return button;
}

// The place of a frame's control from twips relative to the frame.
QRect Place(int left, int top, int width, int height) { return TwipRect(left, top, width, height); }
QLine Underline(int x1, int y, int x2) { return {Px(x1), Px(y), Px(x2), Px(y)}; }

// The picture of a toolbar button, from the program's resources.
QIcon ToolbarPicture(std::string_view icon) { return QIcon(QStringLiteral(":/icons/%1.png").arg(Utf8(icon))); }

}  // namespace

// What the window lets through while a calculation holds the thread and the events are
// handled from its progress reports: everything but input, and of the input only what
// ends the run or closes what is open. Esc on the main window stops the run, and Ctrl+X is
// Exit; Esc in an open menu or another window (a dialog, the Mode Chart) goes there first,
// so that it closes the menu or the dialog and the run goes on. A click reaches the File
// menu's title and the Exit item, and any open menu, whose other items do nothing.
// Everything else the user types or clicks is dropped, so nothing waits to run once the
// calculation is over.
//
// The same holds for what the user did while the run was busy without a report to answer
// it (its last files published): Drain hands such input to the gate once the run is over,
// and the gate drops all of it, Esc and Exit too, for the work they were meant for is done.
// Input is applied at once or not at all, never late.
class RunGate : public QObject {
 public:
  RunGate(MainFormModel& model, QWidget* main, QMenuBar* menuBar, QMenu* fileMenu, QAction* quit, QObject* parent)
      : QObject(parent), model_(model), main_(main), menuBar_(menuBar), fileMenu_(fileMenu), quit_(quit) {}

  // The input that came while the window was busy, handed over now and dropped.
  void Drain() {
    draining_ = true;
    // Twice: what the first pass handles may post more (a key press posts its release).
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    draining_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!model_.Running() && !draining_) return false;
    // Input reaches a window first and then its widget: the widget decides.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Accepted, the key is no shortcut: it comes as a key press, decided below.
        event->accept();
        return true;
      case QEvent::KeyPress: {
        if (draining_) return true;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
          // A menu is a window of its own, and so is a dialog: Esc closes it there.
          if (widget->window() != main_) return false;
          model_.StopCalculation();
        } else if (QKeySequence(key->keyCombination()) == quit_->shortcut()) {
          model_.Quit();
        }
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return draining_ || !MayClick(widget, static_cast<QMouseEvent*>(event));
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }

 private:
  bool MayClick(QWidget* widget, const QMouseEvent* mouse) const {
    const QPoint at = mouse->position().toPoint();
    if (widget == menuBar_) return menuBar_->actionAt(at) == fileMenu_->menuAction();
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
      // A menu opens, highlights and closes as ever; of its items only Exit runs.
      if (mouse->type() != QEvent::MouseButtonRelease) return true;
      QAction* item = menu->actionAt(at);
      return item == nullptr || item == quit_;
    }
    return false;
  }

  MainFormModel& model_;
  QWidget* main_;
  QMenuBar* menuBar_;
  QMenu* fileMenu_;
  QAction* quit_;
  bool draining_ = false;
};

MainWindow::MainWindow(MainFormModel& model, QWidget* parent) : QMainWindow(parent), model_(model) {
  LoadTavoraResources();
  setObjectName(QStringLiteral("Onde"));
  setWindowTitle(Utf8(kMainCaption));
  QIcon icon(QStringLiteral(":/icons/tavora.png"));
  icon.addFile(QStringLiteral(":/icons/tavora64.png"));
  setWindowIcon(icon);
  setFont(WindowFont());
  QPalette p = palette();
  p.setColor(QPalette::Window, kFaceGrey);
  setPalette(p);

  auto* client = new ClientArea(this);
  client->setFixedSize(Px(kClientWidth), Px(kClientHeight));
  setCentralWidget(client);

  BuildMenus();
  BuildFrames(client);
  BuildToolbar(client);
  // The window keeps the size of its controls' layout.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // The menu shortcuts take their keys before a focused text box or the combo's edit.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) w->installEventFilter(this);
  }

  quitAction_ = findChild<QAction*>(QStringLiteral("miQuit"));
  gate_ = new RunGate(model_, this, menuBar(), findChild<QMenu*>(QStringLiteral("menFile")), quitAction_, this);
  QCoreApplication::instance()->installEventFilter(gate_);

  model_.SetObserver(this);
  model_.SetKeepLastRun(true);  // the preview, the exports and the power check use its values
  for (int i = 0; i < kControlCount; ++i) Mirror(static_cast<Control>(i));
  picture_->Redraw();
  paintClock_.start();
}

MainWindow::~MainWindow() {
  QCoreApplication::instance()->removeEventFilter(gate_);
  model_.SetObserver(nullptr);
}

void MainWindow::BuildMenus() {
  for (const CommandMenu& menu : CommandMenus()) {
    QMenu* qmenu = menuBar()->addMenu(Utf8(menu.caption));
    qmenu->setObjectName(Utf8(menu.name));
    for (const Command& command : Commands()) {
      const MenuPlace& item = command.menu;
      if (item.menu != menu.name) continue;
      if (item.separatorBefore) qmenu->addSeparator();
      QAction* action = qmenu->addAction(Utf8(item.caption));
      action->setObjectName(Utf8(item.name));
      action->setShortcut(QKeySequence(Utf8(item.shortcut)));
      connect(action, &QAction::triggered, this, [this, &command] { Give(command, CommandPlace::Menu); });
      menuActions_.push_back(action);
    }
  }
  // Both need the values of a complete run.
  previewAction_ = findChild<QAction*>(QStringLiteral("miPreview"));
  exportAction_ = findChild<QAction*>(QStringLiteral("miExport"));
  previewAction_->setEnabled(false);
  exportAction_->setEnabled(false);
}

void MainWindow::ShowModeChart() {
  const bool first = !modeChart_;
  if (first) modeChart_ = new ModeChartDialog(model_, this);
  const bool hidden = !modeChart_->isVisible();
  modeChart_->Refresh();
  // Where the user left it, once it has been shown; at first beside the window.
  if (first) modeChart_->PlaceBeside(this);
  if (hidden) modeChart_->show();  // modeless: the boxes stay at hand, and it follows them
  modeChart_->raise();
  modeChart_->activateWindow();
}

void MainWindow::BuildToolbar(QWidget* client) {
  toolbar_ = new FlatToolBar(client);
  toolbar_->setObjectName(QStringLiteral("Toolbar2"));
  toolbar_->setGeometry(Place(60, 0, 9570, 390));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolbar_->setContentsMargins(0, 0, 0, 0);
  toolbar_->layout()->setSpacing(0);
  int slot = 0;
  for (const Command& command : Commands()) {
    const ToolbarPlace& place = command.toolbar;
    if (place.key.empty()) continue;
    if (place.gapBefore) {
      // A placeholder of zero width, with no picture, no tooltip and no command.
      QAction* gap = toolbar_->addAction(QIcon(), QString());
      gap->setObjectName(QStringLiteral("Toolbar2Gap%1").arg(++slot));
      gap->setData(QString());
      QWidget* button = toolbar_->widgetForAction(gap);
      button->setObjectName(gap->objectName());
      button->setFixedWidth(0);
    }
    ++slot;
    QAction* action = toolbar_->addAction(ToolbarPicture(place.icon), Utf8(place.tooltip));
    action->setObjectName(QStringLiteral("Toolbar2%1").arg(Utf8(place.key)));
    action->setToolTip(Utf8(place.tooltip));
    action->setData(Utf8(place.key));
    connect(action, &QAction::triggered, this, [this, &command] { Give(command, CommandPlace::Toolbar); });
    toolbar_->widgetForAction(action)->setObjectName(action->objectName());
  }
}

QPushButton* MainWindow::CommandButton(QWidget* frame, std::string_view name, QRect place) {
  const Command* command = FindButton(name);
  if (!command) throw std::logic_error("no push button " + std::string(name) + " among the commands");
  QPushButton* button = MakeButton(frame, command->button.name, command->button.caption, place);
  connect(button, &QPushButton::clicked, this, [this, command] { Give(*command, CommandPlace::Button); });
  return button;
}

void MainWindow::Give(const Command& command, CommandPlace from) {
  switch (command.opens) {
    case CommandWindow::ModeChart:
      ShowModeChart();
      return;
    case CommandWindow::Preview:
      ShowPreview();
      return;
    case CommandWindow::Export:
      ShowExports();
      return;
    case CommandWindow::CloseAbout:  // the About window's own
    case CommandWindow::None:
      break;
  }
  RunCommand(command, model_, {.from = from});
}

void MainWindow::BuildFrames(QWidget* client) {
  // Frame2: the mode.
  QGroupBox* mode = MakeFrame(client, "Frame2", "Mode", Place(180, 480, 9015, 1095));
  MakeFieldLabel(mode, "lblPolarization", "Polarization", Place(240, 300, 1050, 240));
  polarization_ = new QComboBox(mode);
  polarization_->setObjectName(Utf8(ControlName(Control::cboPolarization)));
  polarization_->setGeometry(Place(1500, 240, 1065, 315));
  polarization_->setEditable(true);
  polarization_->setInsertPolicy(QComboBox::NoInsert);
  polarization_->setCompleter(nullptr);  // typing completes nothing: a typed code is the text
  for (const std::string& code : model_.PolarizationList()) polarization_->addItem(Utf8(code));
  // Blue text in the box and in its list; the arrow keeps the colour of the buttons.
  for (QWidget* w : {static_cast<QWidget*>(polarization_), static_cast<QWidget*>(polarization_->view())}) {
    QPalette cp = w->palette();
    cp.setColor(QPalette::Text, kComboBlue);
    cp.setColor(QPalette::WindowText, kComboBlue);
    w->setPalette(cp);
  }
  widgets_[static_cast<size_t>(Control::cboPolarization)] = polarization_;
  // A pick of an entry, with the mouse or the arrow keys; typing into the edit is no pick.
  connect(polarization_, &QComboBox::activated, this, [this](int index) { model_.PickPolarization(index); });
  connect(polarization_->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.SetText(Control::cboPolarization, text.toStdString()); });

  widgets_[static_cast<size_t>(Control::lblPolarizationResult)] =
      MakeResultLabel(mode, Control::lblPolarizationResult, Place(2700, 240, 495, 255), Underline(2700, 480, 3180));

  const auto textBox = [this](QWidget* frame, Control c, QRect place) {
    auto* edit = new QLineEdit(frame);
    edit->setObjectName(Utf8(ControlName(c)));
    edit->setGeometry(place);
    SetTextColour(edit, kBlack);
    widgets_[static_cast<size_t>(c)] = edit;
    // Each keystroke of the user is a change; the model's own changes come back muted.
    connect(edit, &QLineEdit::textEdited, this,
            [this, c](const QString& text) { model_.SetText(c, text.toStdString()); });
    return edit;
  };

  MakeFieldLabel(mode, "lblAzimuthalModeNumber", "Azimuthal Mode Number", Place(3300, 240, 2070, 255));
  textBox(mode, Control::txtAzimuthalModeNumber, Place(5460, 240, 495, 285));
  MakeFieldLabel(mode, "lblRadialModeNumber", "Radial Mode Number", Place(6060, 240, 1755, 195));
  textBox(mode, Control::txtRadialModeNumber, Place(7920, 240, 495, 285));
  MakeFieldLabel(mode, "lblEigenValue", "Eigen Value Umn", Place(720, 660, 1755, 240));
  textBox(mode, Control::txtEigenValueUmn, Place(2880, 600, 2115, 330));
  CommandButton(mode, "cmdFindUmn", Place(5220, 600, 1815, 315));

  // Frame1: the parameter file.
  QGroupBox* file = MakeFrame(client, "Frame1", "Parameter File", Place(180, 1620, 9015, 1035));
  MakeFieldLabel(file, "lblSubName", "Sub Name", Place(600, 300, 1155, 255));
  textBox(file, Control::txtSubName, Place(1920, 300, 2055, 285));
  CommandButton(file, "cmdMakeFileName", Place(4260, 240, 4095, 315));
  MakeFieldLabel(file, "lblFileName", "File Name", Place(540, 660, 1215, 255));
  textBox(file, Control::txtOpenNewFile, Place(1920, 600, 6435, 300));

  // Frame3: frequency, waveguide and sampling.
  QGroupBox* guide = MakeFrame(client, "Frame3", "Frequency, Waveguide, Sampling etc.", Place(180, 2700, 9015, 1695));
  MakeFieldLabel(guide, "lblFrequency", "Frequency (GHz)", Place(840, 360, 1740, 240));
  textBox(guide, Control::txtFrequency, Place(2820, 360, 855, 300));
  MakeFieldLabel(guide, "lblRealWGDiameter", "Real WG Diameter (mm)", Place(540, 660, 2055, 240));
  textBox(guide, Control::txtRealWGDiameter, Place(2820, 660, 855, 285));
  MakeFieldLabel(guide, "lblWGCenterX", "WG Center X (ex.31.5, 63.5)", Place(120, 960, 2475, 240));
  textBox(guide, Control::txtWGCenterX, Place(2820, 960, 855, 285));
  MakeFieldLabel(guide, "lblPhase", "Phase (Lag Deg)", Place(780, 1260, 1755, 255));
  textBox(guide, Control::txtPhase, Place(2820, 1260, 855, 300));
  MakeFieldLabel(guide, "lblScreenSize", "Screen Size NxN (64,128)", Place(4500, 360, 2235, 255));
  textBox(guide, Control::txtScreenSize, Place(6900, 300, 855, 285));
  MakeFieldLabel(guide, "lblWGRadius", "WG Radius", Place(4680, 660, 2055, 240));
  textBox(guide, Control::txtWGRadius, Place(6900, 600, 855, 300));
  MakeFieldLabel(guide, "lblWGCenterY", "WG Center Y (ex.31.5,63.5)", Place(4200, 960, 2535, 240));
  textBox(guide, Control::txtWGCenterY, Place(6900, 900, 855, 300));
  MakeFieldLabel(guide, "lblDistance", "Distance (mm)", Place(5340, 1260, 1335, 255));
  textBox(guide, Control::txtDistance, Place(6900, 1200, 855, 285));

  // Frame4: the wavelengths and the calculation.
  QGroupBox* calc =
      MakeFrame(client, "Frame4", "Cutoff and WG Wavelengths, Field Calculation", Place(180, 4440, 9015, 1095));
  MakeFieldLabel(calc, "Label1", "Cutoff Wavelength (mm)", Place(360, 300, 2115, 195));
  widgets_[static_cast<size_t>(Control::lblCutoff)] =
      MakeResultLabel(calc, Control::lblCutoff, Place(2580, 300, 675, 255), Underline(2580, 540, 3240));
  MakeFieldLabel(calc, "Label3", "WG Wavelength (mm)", Place(3480, 300, 1815, 255));
  widgets_[static_cast<size_t>(Control::lblWGwavelength)] =
      MakeResultLabel(calc, Control::lblWGwavelength, Place(5400, 300, 1395, 255), Underline(5400, 540, 6840));
  CommandButton(calc, "cmdLambdacg", Place(7200, 180, 1335, 375));
  CommandButton(calc, "cmdCal", Place(300, 600, 1815, 315));
  picture_ = new ProgressBoxWidget(model_, calc);
  picture_->setObjectName(QStringLiteral("Picture1"));
  picture_->setGeometry(Place(2460, 600, 6075, 315));
  connect(picture_, &ProgressBoxWidget::doubleClicked, this, [this] { model_.Quit(); });
}

void MainWindow::Mirror(Control c) {
  QWidget* w = ControlWidget(c);
  if (!w) return;
  const QString text = Utf8(model_.Text(c));
  if (c == Control::cboPolarization) {
    QLineEdit* edit = polarization_->lineEdit();
    if (edit->text() != text) {
      const QSignalBlocker blockCombo(polarization_);
      const QSignalBlocker blockEdit(edit);
      edit->setText(text);
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    if (edit->text() != text) {
      const QSignalBlocker block(edit);
      edit->setText(text);
    }
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(text);
    // A result is shown whole, as a label that sizes itself to its caption shows it.
    label->resize(std::max(label->property(kPlacedWidth).toInt(), label->sizeHint().width()), label->height());
    if (c == Control::lblWGwavelength) {
      const Rgb colour = model_.WGWavelengthColour();
      SetTextColour(label, QColor(colour.r, colour.g, colour.b));
    }
  }
}

void MainWindow::ControlChanged(Control c) {
  Mirror(c);
  // An open chart follows the guide and the frequency as they are typed.
  if ((c == Control::txtFrequency || c == Control::txtRealWGDiameter) && modeChart_ && modeChart_->isVisible()) {
    modeChart_->Refresh();
  }
}

void MainWindow::ProgressChanged() {
  const std::optional<ProgressBox::Drawing>& drawing = model_.Progress().drawing;
  // The last column reports exactly 100: the generator's grid is whole on the screen.
  const bool mayWait = model_.Running() && drawing && drawing->report && drawing->percent < 100.0;
  if (mayWait && std::chrono::nanoseconds(paintClock_.nsecsElapsed()) < paintInterval_) {
    unpainted_ = true;  // painted at the next paint point or when the run ends
    return;
  }
  picture_->Redraw();
  paintClock_.start();
  unpainted_ = false;
  // The run holds the thread: the user's input waits here, where the RunGate sorts it.
  if (model_.Running()) QCoreApplication::processEvents();
}

void MainWindow::CalculationEnded() {
  // A run that ends on a report (a cut-off mode's) leaves it on the screen.
  if (unpainted_) {
    picture_->Redraw();
    paintClock_.start();
    unpainted_ = false;
  }
  // The model has shown the run's report; the window offers what the kept values allow.
  const std::shared_ptr<const FieldRunRecord> run = model_.LastRun();
  previewAction_->setEnabled(run != nullptr);
  exportAction_->setEnabled(run != nullptr);
  // Drawn on a thread of its own: the window answers while the maps are drawn.
  if (run && preview_ && preview_->isVisible()) preview_->ShowRun(run, model_.WorkingDirectory());
  // What the user typed or clicked while the last files were published comes now, and goes.
  gate_->Drain();
}

void MainWindow::ShowPreview() {
  const std::shared_ptr<const FieldRunRecord> run = model_.LastRun();
  if (!run) return;
  if (!preview_) preview_ = std::make_unique<PreviewWindow>();
  preview_->ShowRun(run, model_.WorkingDirectory());
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
}

void MainWindow::ShowExports() {
  if (!model_.LastRun()) return;
  if (!exportDialog_) {
    exportDialog_ = new ExportDialog(this);
    connect(exportDialog_, &QDialog::accepted, this, [this] {
      RunCommand(
          *AnswerOf(CommandWindow::Export), model_,
          {.from = CommandPlace::Answer, .formats = exportDialog_->Formats(), .rotation = exportDialog_->Rotating()});
      // The box names the files written; the rotating mode's power check comes with it, on the box.
      if (exportDialog_->Rotating() && model_.LastOutcome().Ok() && !model_.LastRotatingPower().empty()) {
        picture_->setToolTip(picture_->toolTip() + QLatin1Char('\n') + Utf8(model_.LastRotatingPower()));
      }
    });
  }
  exportDialog_->SetRotatingAllowed(HasRotatingMode(model_.LastRun()->inputs));
  exportDialog_->open();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : menuActions_) {
      // Left unaccepted, the key goes on to the menu's shortcut instead of the text box.
      if (action->shortcut() == pressed) return true;
    }
  } else if (event->type() == QEvent::KeyPress && (watched == polarization_ || watched == polarization_->lineEdit())) {
    // Enter in the combo's edit would pick the entry that matches the typed text; typing,
    // Enter included, is no pick.
    const int k = static_cast<QKeyEvent*>(event)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the window ends the program at once, without a question and without saving.
  event->accept();
  model_.Quit();
}

}  // namespace tavora::gui
