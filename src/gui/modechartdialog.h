#pragma once
// The mode chart: the modes that propagate in the guide of the diameter and frequency
// boxes, by falling cutoff wavelength, each with its eigenvalue, cutoff and guide
// wavelengths and cutoff frequency, degenerate pairs marked. A double-click on a mode
// (or Enter on it) picks it into the boxes as a user would pick and type it. Each row also
// shows the wall loss at the chart's conductivity, the caustic radius and the Brillouin
// angle; "Show all modes up to u = 100" reaches beyond the built-in table, and a pick of such
// a row types its eigenvalue into the box (app/modepick.h).

#include <QDialog>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "modemath/modechart.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavora::gui {

// The columns of the chart, from the left.
enum class ModeChartColumn {
  Family,
  M,
  N,
  U,
  CutoffMm,
  GuideMm,
  CutoffGhz,
  Degenerate,
  AttenuationDbPerM,  // the wall's conductor loss at the conductivity box
  CausticMm,          // a m / u
  BrillouinDeg,       // arcsin(lambda / lambda_c)
  BuiltIn,            // a mark for the rows of the built-in table
};
inline constexpr int kModeChartColumns = static_cast<int>(ModeChartColumn::BuiltIn) + 1;

class ModeChartDialog : public QDialog {
  Q_OBJECT

 public:
  ModeChartDialog(MainFormModel& model, QWidget* parent);

  // Fills the chart from the diameter and frequency boxes, read as strict numbers; when one
  // is missing or no number, the chart stays empty and the message says why.
  void Refresh();

  QTableWidget* Table() const { return table_; }
  QLabel* Message() const { return message_; }
  QCheckBox* AllModes() const { return allModes_; }
  QLineEdit* Conductivity() const { return conductivity_; }
  const std::vector<ModeChartEntry>& Entries() const { return entries_; }

  // Picks the mode of a row into the boxes and closes the chart.
  void PickRow(int row);

 private:
  // The chart's place shows text instead of the table when there is one: red for a box at
  // fault, black for a guide in which no mode propagates.
  void ShowMessage(const QString& text, bool fault);
  bool eventFilter(QObject* watched, QEvent* event) override;

  MainFormModel& model_;
  QLabel* guide_;
  QLabel* message_;
  QTableWidget* table_;
  QPushButton* pick_;
  QCheckBox* allModes_;
  QLineEdit* conductivity_;
  std::vector<ModeChartEntry> entries_;
};

}  // namespace tavora::gui
