#pragma once
// Calculation > Export: which exports of the last run to write beside its field files, one
// check box per row of the export table. The choice is kept from one opening to the next.

#include <QDialog>
#include <vector>

#include "fieldview/exports.h"

class QCheckBox;
class QPushButton;

namespace tavora::gui {

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ExportDialog(QWidget* parent);

  ExportFormats Formats() const;
  // The check box of a row of the export table ("chkVtk" for vtk).
  QCheckBox* Box(std::size_t row) const { return boxes_[row]; }
  QPushButton* Ok() const { return ok_; }

 private:
  std::vector<QCheckBox*> boxes_;
  QPushButton* ok_;
};

}  // namespace tavora::gui
