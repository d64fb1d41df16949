#pragma once
// The mode chart: the modes that propagate in the guide of the diameter and frequency
// boxes, by falling cutoff wavelength, each with its eigenvalue, cutoff and guide
// wavelengths and cutoff frequency, degenerate pairs marked. A double-click on a mode
// (or Enter on it) picks it into the boxes as a user would pick and type it. Each row also
// shows the wall loss at the chart's conductivity, the caustic radius and the Brillouin
// angle; "Show all modes up to u = 100" reaches beyond the built-in table, and a pick of such
// a row types its eigenvalue into the box (app/modepick.h).
//
// The chart is modeless and follows the diameter and frequency boxes while it is open. A
// click on a column's header sorts the rows by it (again: the other way); the filter box
// keeps the rows a typed filter names (app/modefilter.h: "TE28,8", "28,8", "u<60",
// "100-170 GHz"). The pick, Enter and the double-click take the row as it is shown.

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "app/modefilter.h"
#include "modemath/modechart.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tavora::gui {

// The columns of the chart, from the left.
using ModeChartColumn = ChartColumn;
inline constexpr int kModeChartColumns = kChartColumns;

class ModeChartRows;
class ModeChartFilter;

class ModeChartDialog : public QDialog {
  Q_OBJECT

 public:
  ModeChartDialog(MainFormModel& model, QWidget* parent);

  // Fills the chart from the diameter and frequency boxes, read as strict numbers; when one
  // is missing or no number, the chart stays empty and the message says why. The filter,
  // the sort and the current mode (when it is still in the chart) stay.
  void Refresh();
  // Beside the main window, on its screen, where there is room: right of it, else left of
  // it, else on its wider side narrowed to the room there (the columns then scroll), else
  // over its right edge.
  void PlaceBeside(const QWidget* main);

  QTableView* Table() const { return table_; }
  QLabel* Message() const { return message_; }
  QCheckBox* AllModes() const { return allModes_; }
  QLineEdit* Conductivity() const { return conductivity_; }
  QLineEdit* Filter() const { return filter_; }
  QLabel* FilterMessage() const { return filterMessage_; }
  // Every row of the chart, in its own order, whatever the filter and the sort show.
  const std::vector<ModeChartEntry>& Entries() const { return entries_; }

  // The rows as shown: their count, the entry of the shown row, the text of a cell; and the
  // current row made row.
  int ShownRows() const;
  const ModeChartEntry& ShownEntry(int row) const;
  QString CellText(int row, ModeChartColumn column) const;
  void SetCurrentRow(int row);
  int CurrentRow() const;

  // Picks the mode of a shown row into the boxes and closes the chart.
  void PickRow(int row);

 signals:
  // A mode picked from the chart, as it goes into the boxes.
  void Picked(const tavora::ModeChartEntry& entry);

 private:
  // The chart's place shows text instead of the table when there is one: red for a box at
  // fault, black for a guide in which no mode propagates.
  void ShowMessage(const QString& text, bool fault);
  void ShowNoMatch();
  void ApplyFilter();
  void FitColumns();
  bool eventFilter(QObject* watched, QEvent* event) override;

  MainFormModel& model_;
  QLabel* guide_;
  QLabel* message_;
  QTableView* table_;
  ModeChartRows* rows_;
  ModeChartFilter* shown_;
  QPushButton* pick_;
  QCheckBox* allModes_;
  QLineEdit* conductivity_;
  QLineEdit* filter_;
  QLabel* filterMessage_;
  std::vector<ModeChartEntry> entries_;
  // The mode the user last made current: it stays in hand while a refresh shows another
  // chart, and is current again in any chart that holds it.
  std::optional<ModeChartEntry> inHand_;
  bool refreshing_ = false;
  bool placed_ = false;  // placed beside the main window: its width is the user's
};

}  // namespace tavora::gui
