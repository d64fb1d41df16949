/*
 * Offers one check box for each row of the export table and a combo box for the rotating mode, and
 * hands the choices back as values; it writes no files itself. The constructor fills boxes_ in
 * table order, so a position in boxes_ is also the row number that Formats passes on. The caller
 * sets SetRotatingAllowed for the run at hand, opens the dialog, and reads Formats and Rotating
 * once it is accepted.
 */
#include "gui/exportdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tavora::gui {

namespace {
// The escaped characters take several bytes each, so this text must be decoded with fromUtf8, not
// fromLatin1.
const char* const kRotatingTip =
    "Also the rotating mode (O \u00B1 j X) / \u221A2 of the run, written as <name>.co.* or <name>.counter.*";
const char* const kNoRotatingTip = "A mode with m = 0 has one angular variant and no rotating mode";
}  // namespace

ExportDialog::ExportDialog(QWidget* parent)
    : QDialog(parent), ok_(new QPushButton(QStringLiteral("Export"), this)), rotating_(new QComboBox(this)) {
  setObjectName(QStringLiteral("Export"));
  setWindowTitle(QStringLiteral("Export"));
  auto* text = new QLabel(QStringLiteral("The last run's values, written beside its field files:"), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  for (const ExportFormat& format : ExportFormatTable()) {
    // "&VTK ImageData ...": the description's first letter is the box's mnemonic.
    auto* box = new QCheckBox(QLatin1Char('&') + QString::fromUtf8(format.description.data(),
                                                                   static_cast<qsizetype>(format.description.size())),
                              this);
    QString name = QString::fromLatin1(format.name.data(), static_cast<qsizetype>(format.name.size()));
    // Needs a name that is not empty, since the first letter is changed in place: "vtk" becomes
    // the object name "chkVtk".
    name[0] = name[0].toUpper();
    box->setObjectName(QStringLiteral("chk") + name);
    box->setChecked(format.byDefault);
    layout->addWidget(box);
    boxes_.push_back(box);
  }

  // The words are the tool's --rotating ones, after "none".
  rotating_->setObjectName(QStringLiteral("cboRotating"));
  rotating_->addItem(QStringLiteral("none"));
  // Rotating depends on this order: index 0 is none, 1 is Co and 2 is Counter.
  for (const Rotation r : {Rotation::Co, Rotation::Counter}) rotating_->addItem(QString::fromLatin1(RotationName(r)));
  rotating_->setToolTip(QString::fromUtf8(kRotatingTip));
  auto* rotatingLabel = new QLabel(QStringLiteral("&Rotating mode:"), this);
  rotatingLabel->setBuddy(rotating_);
  auto* rotatingRow = new QHBoxLayout;
  rotatingRow->addWidget(rotatingLabel);
  rotatingRow->addWidget(rotating_);
  rotatingRow->addStretch(1);
  layout->addLayout(rotatingRow);

  ok_->setObjectName(QStringLiteral("cmdExport"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cmdExportCancel"));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // Cancel only closes the dialog; boxes changed since it opened are not put back.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Nothing to export, nothing to press.
  const auto update = [this] {
    ok_->setEnabled(std::any_of(boxes_.begin(), boxes_.end(), [](const QCheckBox* b) { return b->isChecked(); }));
  };
  for (QCheckBox* box : boxes_) connect(box, &QCheckBox::toggled, this, update);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

ExportFormats ExportDialog::Formats() const {
  ExportFormats formats;
  for (std::size_t row = 0; row < boxes_.size(); ++row) {
    if (boxes_[row]->isChecked()) formats.Add(row);
  }
  return formats;
}

}  // namespace tavora::gui

namespace tavora::gui {

// Index 0 is "none" and -1 means no current entry; both give nullopt, as does a disabled combo box
// whatever its index.
std::optional<Rotation> ExportDialog::Rotating() const {
  if (!rotating_->isEnabled() || rotating_->currentIndex() <= 0) return std::nullopt;
  return rotating_->currentIndex() == 1 ? Rotation::Co : Rotation::Counter;
}

// The chosen index is left alone: a choice of Counter reads as none while the combo box is
// disabled and counts again once it is enabled.
void ExportDialog::SetRotatingAllowed(bool allowed) {
  rotating_->setEnabled(allowed);
  rotating_->setToolTip(QString::fromUtf8(allowed ? kRotatingTip : kNoRotatingTip));
}

}  // namespace tavora::gui
