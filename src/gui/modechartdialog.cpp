#include "gui/modechartdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/modepick.h"
#include "common/numtext.h"

namespace tavora::gui {

namespace {

const QColor kMessageRed(255, 0, 0);

QString Shown(double v) { return QString::fromStdString(ChartNumberText(v)); }

QTableWidgetItem* Cell(const QString& text, const QString& tip = {}) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (!tip.isEmpty()) item->setToolTip(tip);
  return item;
}

QTableWidgetItem* NumberCell(double v) {
  QTableWidgetItem* item = Cell(Shown(v), QString::fromStdString(ShortNumberText(v)));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

ModeChartDialog::ModeChartDialog(MainFormModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      guide_(new QLabel(this)),
      message_(new QLabel(this)),
      table_(new QTableWidget(0, kModeChartColumns, this)),
      pick_(new QPushButton(QStringLiteral("&Pick"), this)),
      allModes_(new QCheckBox(QStringLiteral("Show &all modes up to u = 100"), this)),
      conductivity_(new QLineEdit(QString::fromStdString(ModeChartChoice{}.conductivity), this)) {
  setObjectName(QStringLiteral("ModeChart"));
  setWindowTitle(QStringLiteral("Mode Chart"));
  resize(900, 420);

  guide_->setObjectName(QStringLiteral("lblChartGuide"));
  message_->setObjectName(QStringLiteral("lblChartMessage"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->hide();

  table_->setObjectName(QStringLiteral("tblModes"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Family"), QStringLiteral("m"), QStringLiteral("n"),
                                     QStringLiteral("u"), QStringLiteral("Cutoff (mm)"), QStringLiteral("Guide (mm)"),
                                     QStringLiteral("Cutoff (GHz)"), QStringLiteral("Degenerate"),
                                     QStringLiteral("Loss (dB/m)"), QStringLiteral("Caustic (mm)"),
                                     QStringLiteral("Brillouin (deg)"), QStringLiteral("Built-in")});
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSortingEnabled(false);  // the order is the chart's
  table_->horizontalHeader()->setStretchLastSection(true);
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int /*column*/) { PickRow(row); });
  table_->installEventFilter(this);  // Enter picks the current row as a double-click does

  allModes_->setObjectName(QStringLiteral("chkChartAllModes"));
  allModes_->setToolTip(QStringLiteral("Every mode with u below 100; the built-in table holds those below 50"));
  connect(allModes_, &QCheckBox::toggled, this, &ModeChartDialog::Refresh);
  conductivity_->setObjectName(QStringLiteral("txtChartConductivity"));
  conductivity_->setToolTip(QStringLiteral("Of the wall, for the loss; 5.8e7 S/m is annealed copper"));
  connect(conductivity_, &QLineEdit::textEdited, this, &ModeChartDialog::Refresh);
  auto* conductivityLabel = new QLabel(QStringLiteral("&Conductivity (S/m):"), this);
  conductivityLabel->setBuddy(conductivity_);
  auto* choices = new QHBoxLayout;
  choices->addWidget(allModes_);
  choices->addStretch(1);
  choices->addWidget(conductivityLabel);
  choices->addWidget(conductivity_);

  auto* hint = new QLabel(QStringLiteral("Double-click a mode to pick it into the boxes."), this);
  hint->setObjectName(QStringLiteral("lblChartHint"));
  pick_->setObjectName(QStringLiteral("cmdChartPick"));
  pick_->setAutoDefault(false);
  connect(pick_, &QPushButton::clicked, this, [this] { PickRow(table_->currentRow()); });
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("cmdChartClose"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(hint, 1);
  buttons->addWidget(pick_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addWidget(guide_);
  layout->addWidget(message_, 1);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
}

bool ModeChartDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      PickRow(table_->currentRow());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ModeChartDialog::ShowMessage(const QString& text, bool fault) {
  message_->setText(text);
  QPalette p = message_->palette();
  p.setColor(QPalette::WindowText, fault ? kMessageRed : QColor(0, 0, 0));
  message_->setPalette(p);
  // An empty chart says why in its place.
  message_->setVisible(!text.isEmpty());
  table_->setVisible(text.isEmpty());
}

void ModeChartDialog::Refresh() {
  entries_.clear();
  table_->setRowCount(0);
  guide_->clear();
  pick_->setEnabled(false);

  ModeChartChoice choice;
  choice.allModes = allModes_->isChecked();
  choice.conductivity = conductivity_->text().toStdString();
  const ModeChartView view = ModeChartOfBoxes(model_, choice);
  entries_ = view.entries;
  guide_->setText(QString::fromStdString(view.guide));
  ShowMessage(QString::fromStdString(view.message), view.guide.empty());
  if (entries_.empty()) return;

  table_->setRowCount(static_cast<int>(entries_.size()));
  for (int r = 0; r < table_->rowCount(); ++r) {
    const ModeChartEntry& e = entries_[static_cast<size_t>(r)];
    const auto put = [&](ModeChartColumn c, QTableWidgetItem* item) { table_->setItem(r, static_cast<int>(c), item); };
    put(ModeChartColumn::Family, Cell(QString::fromLatin1(ModeFamilyName(e.family))));
    put(ModeChartColumn::M, Cell(QString::number(e.row.m)));
    put(ModeChartColumn::N, Cell(QString::number(e.row.n)));
    put(ModeChartColumn::U, Cell(QString::fromStdString(ShortNumberText(e.row.u))));
    put(ModeChartColumn::CutoffMm, NumberCell(e.cutoffMm));
    // Exactly at cutoff the mode still counts, with an unbounded guide wavelength.
    put(ModeChartColumn::GuideMm, e.guideMm ? NumberCell(*e.guideMm) : Cell(QStringLiteral("\u221E")));
    put(ModeChartColumn::CutoffGhz, NumberCell(e.cutoffGhz));
    put(ModeChartColumn::Degenerate,
        Cell(e.degenerate.empty() ? QString()
                                  : QStringLiteral("pair with %1").arg(QString::fromStdString(e.degenerate))));
    // Exactly at cutoff the loss is unbounded and the rays run across the axis.
    put(ModeChartColumn::AttenuationDbPerM,
        e.attenuationDbPerM ? NumberCell(*e.attenuationDbPerM) : Cell(QStringLiteral("\u221E")));
    put(ModeChartColumn::CausticMm, NumberCell(e.causticMm));
    put(ModeChartColumn::BrillouinDeg, e.brillouinDeg ? NumberCell(*e.brillouinDeg) : Cell(QStringLiteral("90")));
    put(ModeChartColumn::BuiltIn, Cell(e.builtIn ? QStringLiteral("\u2713") : QString(),
                                       e.builtIn ? QStringLiteral("In the built-in table")
                                                 : QStringLiteral("Its eigenvalue is typed into the box")));
  }
  table_->resizeColumnsToContents();
  table_->setCurrentCell(0, 0);
  pick_->setEnabled(true);
}

void ModeChartDialog::PickRow(int row) {
  if (row < 0 || row >= static_cast<int>(entries_.size())) return;
  const ModeChartEntry& e = entries_[static_cast<size_t>(row)];
  PickChartEntry(model_, e);
  accept();
}

}  // namespace tavora::gui
