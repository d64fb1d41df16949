/*
 * Lists the waveguide modes for the guide and frequency of the main window's boxes, and lets the
 * user filter, sort and pick one back into the model. Refresh asks the model for the entries and
 * keeps them in entries_; a table model turns them into cell texts, and a proxy filters and sorts
 * those rows for the view. The constructor leaves the list empty, so Refresh has to run before
 * there is anything to pick. Row numbers taken and given by the dialog's methods count the rows as
 * shown, while the table model and Entry count them in the chart's own order. Picking writes the
 * entry to the model, emits Picked and closes the dialog.
 */
#include "gui/modechartdialog.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <variant>

#include "app/modepick.h"
#include "common/numtext.h"

namespace tavora::gui {

namespace {

const QColor kMessageRed(255, 0, 0);

QString Shown(double v) { return QString::fromStdString(ChartNumberText(v)); }

// A cell's text and tooltip; numbers right-aligned.
struct ChartCell {
  // What the table displays; sorting and filtering go by the entry's values and never by this
  // text.
  QString text;
  QString tip;
  bool number = false;
};

ChartCell TextCell(const QString& text, const QString& tip = {}) { return {text, tip, false}; }
// The cell and its tooltip give the same value through two different formatters.
ChartCell NumberCell(double v) { return {Shown(v), QString::fromStdString(ShortNumberText(v)), true}; }

// Each cell is placed by its column's enumerator, so the order of the calls does not matter. A
// column without a put here would show as an empty cell.
std::array<ChartCell, kChartColumns> CellsOf(const ModeChartEntry& e) {
  std::array<ChartCell, kChartColumns> cells;
  const auto put = [&](ChartColumn c, ChartCell cell) { cells[static_cast<size_t>(c)] = std::move(cell); };
  put(ChartColumn::Family, TextCell(QString::fromLatin1(ModeFamilyName(e.family))));
  put(ChartColumn::M, TextCell(QString::number(e.row.m)));
  put(ChartColumn::N, TextCell(QString::number(e.row.n)));
  // Shown through the formatter that other numeric columns use for their tooltips, so it needs no
  // tip of its own. As a text cell it is not right-aligned.
  put(ChartColumn::U, TextCell(QString::fromStdString(ShortNumberText(e.row.u))));
  put(ChartColumn::CutoffMm, NumberCell(e.cutoffMm));
  // Exactly at cutoff the mode still counts, with an unbounded guide wavelength.
  put(ChartColumn::GuideMm, e.guideMm ? NumberCell(*e.guideMm) : TextCell(QStringLiteral("\u221E")));
  put(ChartColumn::CutoffGhz, NumberCell(e.cutoffGhz));
  put(ChartColumn::Degenerate,
      TextCell(e.degenerate.empty() ? QString()
                                    : QStringLiteral("pair with %1").arg(QString::fromStdString(e.degenerate))));
  // Exactly at cutoff the loss is unbounded and the rays run across the axis.
  put(ChartColumn::AttenuationDbPerM,
      e.attenuationDbPerM ? NumberCell(*e.attenuationDbPerM) : TextCell(QStringLiteral("\u221E")));
  put(ChartColumn::CausticMm, NumberCell(e.causticMm));
  put(ChartColumn::BrillouinDeg, e.brillouinDeg ? NumberCell(*e.brillouinDeg) : TextCell(QStringLiteral("90")));
  put(ChartColumn::BuiltIn, TextCell(e.builtIn ? QStringLiteral("\u2713") : QString(),
                                     e.builtIn ? QStringLiteral("In the built-in table")
                                               : QStringLiteral("Its eigenvalue is typed into the box")));
  return cells;
}

}  // namespace

// The chart's rows in their own order, their cells' texts made once per refresh.
class ModeChartRows : public QAbstractTableModel {
 public:
  explicit ModeChartRows(QObject* parent) : QAbstractTableModel(parent) {}

  // Keeps the pointer and does not copy the entries, so the vector must outlive this model. The
  // texts are a snapshot: whenever the vector's contents change, Set has to be called again before
  // anything reads a row, or cells_ and the entries no longer match. The reset makes the proxy and
  // the view drop their old indexes and read everything anew.
  void Set(const std::vector<ModeChartEntry>* entries) {
    beginResetModel();
    entries_ = entries;
    cells_.clear();
    cells_.reserve(entries->size());
    for (const ModeChartEntry& e : *entries) cells_.push_back(CellsOf(e));
    endResetModel();
  }
  // Takes a row in the chart's own order, not as shown, and does not check it. The reference lasts
  // only until the vector is next replaced.
  const ModeChartEntry& Entry(int row) const { return (*entries_)[static_cast<size_t>(row)]; }

  int rowCount(const QModelIndex& parent) const override {
    // A table has no child rows, so a valid parent has none; the same holds for the columns.
    return parent.isValid() ? 0 : static_cast<int>(cells_.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kChartColumns; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const ChartCell& cell = cells_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    switch (role) {
      case Qt::DisplayRole:
        return cell.text;
      case Qt::ToolTipRole:
        // An empty variant, unlike an empty string, tells the view that there is no tip at all.
        return cell.tip.isEmpty() ? QVariant() : QVariant(cell.tip);
      case Qt::TextAlignmentRole:
        return cell.number ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // Indexed by the column number, so the order must be that of the ChartColumn enumerators by
    // which CellsOf places the cells.
    static const char* const kHeaders[kChartColumns] = {"Family",
                                                        "m",
                                                        "n",
                                                        "u",
                                                        "Cutoff (mm)",
                                                        "Guide (mm)",
                                                        "Cutoff (GHz)",
                                                        "Degenerate",
                                                        "Loss (dB/m)",
                                                        "Caustic (mm)",
                                                        "Brillouin (deg)",
                                                        "Built-in"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kChartColumns) {
      return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromLatin1(kHeaders[section]);
  }

 private:
  const std::vector<ModeChartEntry>* entries_ = nullptr;
  std::vector<std::array<ChartCell, kChartColumns>> cells_;
};

// The rows the filter keeps, in the order of the sorted column (the chart's own order
// between rows equal in it, and before any sort).
class ModeChartFilter : public QSortFilterProxyModel {
 public:
  ModeChartFilter(ModeChartRows* rows, QObject* parent) : QSortFilterProxyModel(parent), rows_(rows) {
    setSourceModel(rows);
  }
  // Only the row filter is run again; the sorted column and its direction stay as they are.
  void SetFilter(const ModeFilter& filter) {
    filter_ = filter;
    invalidateRowsFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& /*parent*/) const override {
    return filter_.Accepts(rows_->Entry(row));
  }
  // Compares the entries' values, not the displayed texts, so a cell showing the infinity sign
  // needs no special case here. ChartRowBefore is asked both ways round: if neither row comes
  // before the other they tie, and the source row number decides, so two different rows never
  // compare as equal.
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    const ModeChartEntry& a = rows_->Entry(left.row());
    const ModeChartEntry& b = rows_->Entry(right.row());
    const auto column = static_cast<ChartColumn>(left.column());
    if (ChartRowBefore(a, b, column)) return true;
    if (ChartRowBefore(b, a, column)) return false;
    return left.row() < right.row();
  }

 private:
  ModeChartRows* rows_;
  ModeFilter filter_;
};

namespace {
// The narrowest the chart is made to open beside the window rather than over it.
constexpr int kNarrowest = 480;
}  // namespace

// The filter is built from rows_, and members are initialised in the order of their declaration,
// so rows_ must stay declared before shown_. Every widget and model is a child of the dialog and
// is deleted with it.
ModeChartDialog::ModeChartDialog(MainFormModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      guide_(new QLabel(this)),
      message_(new QLabel(this)),
      table_(new QTableView(this)),
      rows_(new ModeChartRows(this)),
      shown_(new ModeChartFilter(rows_, this)),
      pick_(new QPushButton(QStringLiteral("&Pick"), this)),
      allModes_(new QCheckBox(QStringLiteral("Show &all modes up to u = 100"), this)),
      conductivity_(new QLineEdit(QString::fromStdString(ModeChartChoice{}.conductivity), this)),
      filter_(new QLineEdit(this)),
      filterMessage_(new QLabel(this)) {
  setObjectName(QStringLiteral("ModeChart"));
  setWindowTitle(QStringLiteral("Mode Chart"));
  setModal(false);
  resize(900, 420);

  guide_->setObjectName(QStringLiteral("lblChartGuide"));
  message_->setObjectName(QStringLiteral("lblChartMessage"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->hide();

  // The address of entries_ stays the same for the dialog's life; Refresh replaces the contents
  // and calls Set again to remake the texts.
  rows_->Set(&entries_);
  table_->setObjectName(QStringLiteral("tblModes"));
  table_->setModel(shown_);
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  // Unsorted, the chart's own order: by falling cutoff wavelength.
  table_->horizontalHeader()->setSortIndicatorShown(true);
  // Must come before sorting is enabled, because enabling it sorts at once by the column the
  // indicator names. Column -1 means no column, which leaves the proxy in the source order.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->setSortingEnabled(true);
  table_->horizontalHeader()->setStretchLastSection(false);
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { PickRow(index.row()); });
  table_->installEventFilter(this);  // Enter picks the current row as a double-click does
  // The selection model exists only once setModel has been called, so this connection has to
  // follow it. The row the user moves to is remembered as the mode in hand; the moves Refresh
  // makes itself are left out, so that they cannot overwrite that choice.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex& /*previous*/) {
            if (!refreshing_ && current.isValid()) inHand_ = ShownEntry(current.row());
          });

  allModes_->setObjectName(QStringLiteral("chkChartAllModes"));
  allModes_->setToolTip(QStringLiteral("Every mode with u below 100; the built-in table holds those below 50"));
  connect(allModes_, &QCheckBox::toggled, this, &ModeChartDialog::Refresh);
  conductivity_->setObjectName(QStringLiteral("txtChartConductivity"));
  conductivity_->setToolTip(QStringLiteral("Of the wall, for the loss; 5.8e7 S/m is annealed copper"));
  // textEdited fires only for the user's typing, and each edit recalculates the whole chart. Text
  // set by code would need its own call to Refresh.
  connect(conductivity_, &QLineEdit::textEdited, this, &ModeChartDialog::Refresh);
  auto* conductivityLabel = new QLabel(QStringLiteral("&Conductivity (S/m):"), this);
  conductivityLabel->setBuddy(conductivity_);

  filter_->setObjectName(QStringLiteral("txtChartFilter"));
  filter_->setPlaceholderText(QStringLiteral("TE28,8   28,8   u<60   100-170 GHz"));
  filter_->setToolTip(
      QStringLiteral("Keeps the modes that meet every term: a mode (TE28,8, 28,8, TE28), a family (TE, TM), a bound "
                     "(u<60, m>=20, n=8, fc<170 for the cutoff in GHz) or a cutoff range in GHz (100-170)"));
  filter_->setClearButtonEnabled(true);
  filter_->installEventFilter(this);  // Enter picks, Down goes into the list
  // textChanged, unlike textEdited, also covers a filter set by code, so the rows follow the box
  // either way.
  connect(filter_, &QLineEdit::textChanged, this, &ModeChartDialog::ApplyFilter);
  auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
  filterLabel->setBuddy(filter_);
  filterMessage_->setObjectName(QStringLiteral("lblChartFilterMessage"));
  QPalette fp = filterMessage_->palette();
  fp.setColor(QPalette::WindowText, kMessageRed);
  filterMessage_->setPalette(fp);
  filterMessage_->setWordWrap(true);
  filterMessage_->hide();

  auto* choices = new QHBoxLayout;
  choices->addWidget(filterLabel);
  choices->addWidget(filter_, 1);
  choices->addSpacing(12);
  choices->addWidget(allModes_);
  choices->addSpacing(12);
  choices->addWidget(conductivityLabel);
  choices->addWidget(conductivity_);

  auto* hint =
      new QLabel(QStringLiteral("Double-click a mode to pick it into the boxes; click a header to sort."), this);
  hint->setObjectName(QStringLiteral("lblChartHint"));
  pick_->setObjectName(QStringLiteral("cmdChartPick"));
  // Buttons in a QDialog are auto-default unless told otherwise. Without this, and the same on
  // Close, pressing Enter in the conductivity box would click one of them and close the chart or
  // pick a mode by accident.
  pick_->setAutoDefault(false);
  connect(pick_, &QPushButton::clicked, this, [this] { PickRow(CurrentRow()); });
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
  layout->addWidget(filterMessage_);
  layout->addWidget(guide_);
  layout->addWidget(message_, 1);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
}

// Handles keys before the table or the filter box sees them. Enter is consumed even when no row is
// current: PickRow then gets -1 and does nothing, and the dialog stays open.
bool ModeChartDialog::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == table_ || watched == filter_) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      PickRow(CurrentRow());
      return true;
    }
    if (watched == filter_ &&
        (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
      // The list's own keys, without leaving the filter box.
      QKeyEvent copy(QEvent::KeyPress, key, static_cast<QKeyEvent*>(event)->modifiers());
      // The copy passes through this filter again with the table as the watched object. It is
      // neither Enter nor a key for the filter box then, so it falls through to the table and
      // moves the current row.
      QCoreApplication::sendEvent(table_, &copy);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The message and the table share one place in the layout and exactly one of them is visible: an
// empty text brings the table back. A fault is shown in red, any other message in black.
void ModeChartDialog::ShowMessage(const QString& text, bool fault) {
  message_->setText(text);
  QPalette p = message_->palette();
  p.setColor(QPalette::WindowText, fault ? kMessageRed : QColor(0, 0, 0));
  message_->setPalette(p);
  // An empty chart says why in its place.
  message_->setVisible(!text.isEmpty());
  table_->setVisible(text.isEmpty());
}

int ModeChartDialog::ShownRows() const { return shown_->rowCount(); }

// The row must lie between 0 and ShownRows() - 1. The result refers into entries_, so copy it
// before anything that may call Refresh.
const ModeChartEntry& ModeChartDialog::ShownEntry(int row) const {
  return rows_->Entry(shown_->mapToSource(shown_->index(row, 0)).row());
}

// Gives the displayed text; a row outside the list has no valid index and yields an empty string.
QString ModeChartDialog::CellText(int row, ModeChartColumn column) const {
  return shown_->index(row, static_cast<int>(column)).data().toString();
}

void ModeChartDialog::SetCurrentRow(int row) {
  const QModelIndex index = shown_->index(row, 0);
  table_->setCurrentIndex(index);
  if (index.isValid()) table_->scrollTo(index);
}

// Gives the row as shown, or -1 when there is none, which PickRow accepts and ignores.
int ModeChartDialog::CurrentRow() const {
  const QModelIndex index = table_->currentIndex();
  return index.isValid() ? index.row() : -1;
}

// Runs at each change of the box, so it also meets half-typed filters. Those change only the
// message; the rows, the current row and the Pick button stay as they were.
void ModeChartDialog::ApplyFilter() {
  const auto parsed = ParseModeFilter(filter_->text().toStdString());
  if (const auto* failure = std::get_if<Failure>(&parsed)) {
    // The rows stay as the last filter the box could read left them.
    filterMessage_->setText(QString::fromStdString(failure->message));
    filterMessage_->show();
    return;
  }
  shown_->SetFilter(std::get<ModeFilter>(parsed));
  // After a filter that matched nothing there is no current row. Taking the first one lets Enter
  // in the filter box pick at once when rows come back.
  if (!table_->currentIndex().isValid()) SetCurrentRow(0);
  pick_->setEnabled(ShownRows() > 0);
  ShowNoMatch();
}

// A filter that leaves no row says so, and where the mode may be: a mode above u = 50 (TE28,8)
// is in the list only with every mode up to u = 100.
void ModeChartDialog::ShowNoMatch() {
  // A filter the box cannot read keeps its own message.
  if (std::holds_alternative<Failure>(ParseModeFilter(filter_->text().toStdString()))) return;
  // An empty chart already explains itself through ShowMessage, so no second message is given.
  // This branch also clears a parse failure left from an earlier text, since the current text has
  // been read.
  if (entries_.empty() || ShownRows() > 0) {
    filterMessage_->clear();
    filterMessage_->hide();
    return;
  }
  filterMessage_->setText(allModes_->isChecked()
                              ? QStringLiteral("No mode of the list matches the filter.")
                              : QStringLiteral("No mode of the built-in table (u below 50) matches the filter; "
                                               "Show all modes up to u = 100 lists the others."));
  filterMessage_->show();
}

void ModeChartDialog::FitColumns() {
  table_->resizeColumnsToContents();
  // Once placed, the chart keeps the width it was given (or the user gave it).
  if (placed_) return;
  // Every column in view: the dialog as wide as the table's columns, within its screen.
  int width = table_->frameWidth() * 2 + table_->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < kChartColumns; ++c) width += table_->columnWidth(c);
  const QMargins margins = layout()->contentsMargins();
  width += margins.left() + margins.right();
  int room = width;
  if (const QScreen* s = screen()) room = s->availableGeometry().width() - 16;
  // Only ever widens the dialog. For a dialog 900 wide, columns needing 1100 give 1100 where room
  // is 1904, but 1008 where room is 1008; columns needing 700 leave it at 900.
  resize(std::max(this->width(), std::min(width, room)), height());
}

// Rebuilds the chart from the model's boxes, the check box and the conductivity. The proxy keeps
// its filter and sorting across the reset, so the new rows appear filtered and sorted as before.
// Pick stays disabled unless a row is shown at the end.
void ModeChartDialog::Refresh() {
  refreshing_ = true;
  // Clears the flag on every way out, including the early return for an empty chart. If it stayed
  // set, the user's later moves would no longer be remembered.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{refreshing_};
  // The mode is remembered by value because the entries are about to be replaced and its row
  // number may change. If the new list lacks it, the first row becomes current but inHand_ keeps
  // the mode. So a mode that vanishes when the all-modes box is unticked is found again when the
  // box is ticked, provided the user has not moved to another row meanwhile.
  const std::optional<ModeChartEntry> current = inHand_;
  guide_->clear();
  pick_->setEnabled(false);

  ModeChartChoice choice;
  choice.allModes = allModes_->isChecked();
  choice.conductivity = conductivity_->text().toStdString();
  ModeChartView view = ModeChartOfBoxes(model_, choice);
  entries_ = std::move(view.entries);
  // Must directly follow the assignment: until the texts are remade, the model's rows are those of
  // the previous chart.
  rows_->Set(&entries_);
  guide_->setText(QString::fromStdString(view.guide));
  // An empty guide text marks the message as a fault, shown in red.
  ShowMessage(QString::fromStdString(view.message), view.guide.empty());
  if (entries_.empty()) {
    ShowNoMatch();
    return;
  }

  FitColumns();
  int row = 0;
  if (current) {
    for (int r = 0; r < ShownRows(); ++r) {
      const ModeChartEntry& e = ShownEntry(r);
      // Family, m and n identify a mode; the other values can change with the guide, the frequency
      // or the conductivity.
      if (e.family == current->family && e.row.m == current->row.m && e.row.n == current->row.n) {
        row = r;
        break;
      }
    }
  }
  SetCurrentRow(row);
  pick_->setEnabled(ShownRows() > 0);
  ShowNoMatch();
}

// Tries the right of the window, then the left, then the wider side with the dialog narrowed, and
// last lies over the window. From here on FitColumns no longer changes the dialog's width, so the
// Refresh that should fit it to the columns has to come before this call.
void ModeChartDialog::PlaceBeside(const QWidget* main) {
  placed_ = true;
  const QRect mainFrame = main->frameGeometry();
  const QScreen* s = main->screen();
  if (!s) return;
  const QRect room = s->availableGeometry();
  // The dialog's frame: its title bar and borders as the main window has them.
  const QSize borders = mainFrame.size() - main->size();
  QSize frame = size() + borders;
  // QRect::right() is the last pixel inside, so this difference is the exact number of free
  // columns. On a screen from 0 to 1919 with the window from 100 to 799, right is 1120 and left is
  // 100. A frame of 1000 goes to x = 800 unchanged; one of 1300 is narrowed to 1120 and also
  // starts at 800.
  const int right = room.right() - mainFrame.right();  // the room beside the window
  const int left = mainFrame.left() - room.left();
  int x = mainFrame.right() + 1;
  if (frame.width() > right) {
    if (frame.width() <= left) {
      x = mainFrame.left() - frame.width();
    } else if (std::max(left, right) >= kNarrowest) {
      // Beside the window on its wider side, narrowed to the room there: the columns scroll.
      frame.setWidth(std::max(left, right));
      // resize takes the size without the frame, while move places the frame, so the borders come
      // off here but not from x.
      resize(frame.width() - borders.width(), height());
      x = right >= left ? mainFrame.right() + 1 : room.left();
    } else {
      // With 200 free on each side of a screen from 0 to 1023, a frame of 910 starts at 114 and
      // ends at the screen's right edge. One wider than the screen starts at its left edge.
      x = std::max(room.left(), room.right() + 1 - frame.width());  // over the window's right edge
    }
  }
  // Level with the window's top, moved up if the dialog would run off the bottom. The inner max
  // keeps the upper bound from falling below the lower one when the dialog is taller than the
  // screen, which std::clamp does not allow.
  const int y = std::clamp(mainFrame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height()));
  move(x, y);
}

void ModeChartDialog::PickRow(int row) {
  if (row < 0 || row >= ShownRows()) return;
  // A copy, not a reference: writing to the model or a slot of Picked could lead to a Refresh,
  // which replaces the entries.
  const ModeChartEntry e = ShownEntry(row);
  PickChartEntry(model_, e);
  // Emitted after the model has been given the mode and before the dialog closes, so a receiver
  // already finds the pick made.
  emit Picked(e);
  accept();
}

}  // namespace tavora::gui
