#include "gui/exportdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavora::gui {

ExportDialog::ExportDialog(QWidget* parent)
    : QDialog(parent),
      vtk_(new QCheckBox(QStringLiteral("&VTK ImageData (.vti), one file with every component"), this)),
      npy_(new QCheckBox(QStringLiteral("&NumPy arrays (.npy), one file per component"), this)),
      ok_(new QPushButton(QStringLiteral("Export"), this)) {
  setObjectName(QStringLiteral("Export"));
  setWindowTitle(QStringLiteral("Export"));
  vtk_->setObjectName(QStringLiteral("chkVtk"));
  npy_->setObjectName(QStringLiteral("chkNpy"));
  vtk_->setChecked(true);
  npy_->setChecked(true);

  auto* text = new QLabel(QStringLiteral("The last run's values, written beside its field files:"), this);
  ok_->setObjectName(QStringLiteral("cmdExport"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cmdExportCancel"));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Nothing to export, nothing to press.
  const auto update = [this] { ok_->setEnabled(vtk_->isChecked() || npy_->isChecked()); };
  connect(vtk_, &QCheckBox::toggled, this, update);
  connect(npy_, &QCheckBox::toggled, this, update);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(vtk_);
  layout->addWidget(npy_);
  layout->addLayout(buttons);
}

ExportFormats ExportDialog::Formats() const { return ExportFormats{vtk_->isChecked(), npy_->isChecked()}; }

}  // namespace tavora::gui
