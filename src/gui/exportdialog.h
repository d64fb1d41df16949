#pragma once
// Calculation > Export: which exports of the last run to write beside its field files, one
// check box per row of the export table, and whether the run's rotating mode (co or counter,
// for m >= 1) is written too with the same exports. The choice is kept from one opening to the
// next.

#include <QDialog>
#include <optional>
#include <vector>

#include "fieldrecord/exports.h"
#include "fieldrecord/rotating.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace tavora::gui {

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ExportDialog(QWidget* parent);

  ExportFormats Formats() const;
  // None, or the rotating mode chosen; always none while the choice is disabled.
  std::optional<Rotation> Rotating() const;
  // The run's mode has two angular variants (m >= 1); otherwise the choice is disabled and
  // its tooltip says why.
  void SetRotatingAllowed(bool allowed);
  QComboBox* RotatingChoice() const { return rotating_; }
  // The check box of a row of the export table ("chkVtk" for vtk).
  QCheckBox* Box(std::size_t row) const { return boxes_[row]; }
  QPushButton* Ok() const { return ok_; }

 private:
  std::vector<QCheckBox*> boxes_;
  QPushButton* ok_;
  QComboBox* rotating_;
};

}  // namespace tavora::gui
