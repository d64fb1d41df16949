#include "gui/modechartdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "common/numtext.h"
#include "modemath/wavelengths.h"

namespace tavora::gui {

namespace {

const QColor kMessageRed(255, 0, 0);

// A wavelength or frequency as the window's wavelength labels show it (single precision,
// seven digits); the full number is in the cell's tooltip.
QString Shown(double v) {
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) return QString::fromStdString(ShortNumberText(v));
  return QString::fromStdString(SingleNumberText(static_cast<float>(v)));
}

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

// A box's strict number, or why there is none; the name is the box's label.
std::optional<double> BoxNumber(const MainFormModel& model, Control c, const char* name, QStringList& problems) {
  const std::string& text = model.Text(c);
  const std::optional<double> v = StrictNumber(text);
  const QString label = QString::fromUtf8(name);
  if (!v) {
    const QString shown = QString::fromStdString(text).trimmed();
    problems << (shown.isEmpty() ? QStringLiteral("Type a number into %1.").arg(label)
                                 : QStringLiteral("%1 is not a number: \"%2\".").arg(label, shown));
  } else if (!(*v > 0.0)) {
    problems << QStringLiteral("%1 must be above 0.").arg(label);
  } else {
    return v;
  }
  return std::nullopt;
}

}  // namespace

void PickModeIntoBoxes(MainFormModel& model, ModeFamily family, int m, int n) {
  const std::string& label = model.Text(Control::lblPolarizationResult);
  const AngularVariant variant = !label.empty() && label[0] == 'X' ? AngularVariant::X : AngularVariant::O;
  const std::string code(PolarizationCode(family, variant));
  const std::vector<std::string>& list = model.PolarizationList();
  const auto entry = std::find(list.begin(), list.end(), code);
  if (entry != list.end()) model.PickPolarization(static_cast<int>(entry - list.begin()));
  model.SetText(Control::txtAzimuthalModeNumber, std::to_string(m));
  model.SetText(Control::txtRadialModeNumber, std::to_string(n));
  // Each change above looked the eigenvalue up; when none changed, a value typed into its
  // box by hand would stay, so look it up once more (a no-op otherwise).
  model.RefreshEigenValue();
}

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
  QPalette p = message_->palette();
  p.setColor(QPalette::WindowText, kMessageRed);
  message_->setPalette(p);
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
  layout->addWidget(message_);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
}

void ModeChartDialog::ShowMessage(const QString& text) {
  message_->setText(text);
  message_->setVisible(!text.isEmpty());
}

void ModeChartDialog::Refresh() {
  entries_.clear();
  table_->setRowCount(0);
  guide_->clear();
  pick_->setEnabled(false);

  QStringList problems;
  const std::optional<double> d = BoxNumber(model_, Control::txtRealWGDiameter, "Real WG Diameter (mm)", problems);
  const std::optional<double> f = BoxNumber(model_, Control::txtFrequency, "Frequency (GHz)", problems);
  if (!d || !f) {
    ShowMessage(problems.join(QLatin1Char('\n')));
    return;
  }

  entries_ = ModeChart(*d, *f, true, ModeChartOrder::FallingCutoff);
  const double lambda = FreeSpaceWavelengthMm(*f);
  guide_->setText(
      QStringLiteral("D = %1 mm, f = %2 GHz, \u03BB = %3 mm: %4 propagating, by falling cutoff wavelength")
          .arg(QString::fromStdString(ShortNumberText(*d)), QString::fromStdString(ShortNumberText(*f)), Shown(lambda))
          .arg(entries_.size()));
  if (entries_.empty()) {
    // The lowest mode of the guide tells how far the frequency is from any propagation.
    const std::vector<ModeChartEntry> all = ModeChart(*d, *f, false, ModeChartOrder::FallingCutoff);
    ShowMessage(QStringLiteral("No mode propagates: the lowest, %1%2%3, needs at least %4 GHz in this guide.")
                    .arg(QString::fromLatin1(ModeFamilyName(all.front().family)))
                    .arg(all.front().row.m)
                    .arg(all.front().row.n)
                    .arg(Shown(all.front().cutoffGhz)));
    return;
  }
  ShowMessage({});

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
  PickModeIntoBoxes(model_, e.family, e.row.m, e.row.n);
  accept();
}

}  // namespace tavora::gui
