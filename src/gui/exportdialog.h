#pragma once
// Calculation > Export: which exports of the last run to write beside its field files, the
// VTK ImageData file and the NumPy arrays. The choice is kept from one opening to the next.

#include <QDialog>

#include "fieldview/exports.h"

class QCheckBox;
class QPushButton;

namespace tavora::gui {

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ExportDialog(QWidget* parent);

  ExportFormats Formats() const;
  QCheckBox* Vtk() const { return vtk_; }
  QCheckBox* Npy() const { return npy_; }
  QPushButton* Ok() const { return ok_; }

 private:
  QCheckBox* vtk_;
  QCheckBox* npy_;
  QPushButton* ok_;
};

}  // namespace tavora::gui
