#include "gui/modechartdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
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
      pick_(new QPushButton(QStringLiteral("&Pick"), this)) {
  setObjectName(QStringLiteral("ModeChart"));
  setWindowTitle(QStringLiteral("Mode Chart"));
  resize(620, 420);

  guide_->setObjectName(QStringLiteral("lblChartGuide"));
  message_->setObjectName(QStringLiteral("lblChartMessage"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->hide();

  table_->setObjectName(QStringLiteral("tblModes"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Family"), QStringLiteral("m"), QStringLiteral("n"),
                                     QStringLiteral("u"), QStringLiteral("Cutoff (mm)"), QStringLiteral("Guide (mm)"),
                                     QStringLiteral("Cutoff (GHz)"), QStringLiteral("Degenerate")});
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSortingEnabled(false);  // the order is the chart's
  table_->horizontalHeader()->setStretchLastSection(true);
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int /*column*/) { PickRow(row); });
  table_->installEventFilter(this);  // Enter picks the current row as a double-click does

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

  const ModeChartView view = ModeChartOfBoxes(model_);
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
  }
  table_->resizeColumnsToContents();
  table_->setCurrentCell(0, 0);
  pick_->setEnabled(true);
}

void ModeChartDialog::PickRow(int row) {
  if (row < 0 || row >= static_cast<int>(entries_.size())) return;
  const ModeChartEntry& e = entries_[static_cast<size_t>(row)];
  PickMode(model_, e.family, e.row.m, e.row.n);
  accept();
}

}  // namespace tavora::gui
