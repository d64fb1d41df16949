#include "gui/previewwindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>

#include "fieldview/unitpower.h"
#include "preview/fieldpreview.h"

namespace tavora::gui {

namespace {

void SetColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

}  // namespace

PreviewWindow::PreviewWindow()
    : QWidget(nullptr, Qt::Window),
      scroll_(new QScrollArea(this)),
      picture_(new QLabel),
      status_(new QLabel(this)),
      save_(new QPushButton(QStringLiteral("&Save PNG..."), this)) {
  setObjectName(QStringLiteral("Preview"));
  setWindowTitle(QStringLiteral("Field Preview"));

  picture_->setObjectName(QStringLiteral("previewPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  scroll_->setObjectName(QStringLiteral("previewScroll"));
  scroll_->setWidget(picture_);
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignCenter);

  save_->setObjectName(QStringLiteral("cmdSavePng"));
  save_->setAutoDefault(false);
  save_->setEnabled(false);
  connect(save_, &QPushButton::clicked, this, [this] { AskAndSave(); });
  status_->setObjectName(QStringLiteral("previewStatus"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save_);
  buttons->addWidget(status_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(buttons);
  layout->addWidget(scroll_, 1);

  // The whole picture when the screen has room for it, else as much as fits.
  QSize want = kPreviewSize + QSize(40, 70);
  if (const QScreen* screen = this->screen()) want = want.boundedTo(screen->availableSize() * 9 / 10);
  resize(want);
}

QString PreviewWindow::TitleFor(const FieldRunRecord& record, const std::string& powerText) {
  return QStringLiteral("Field Preview - %1 - %2")
      .arg(QString::fromStdString(record.ModeName()), QString::fromStdString(powerText));
}

void PreviewWindow::ShowRun(std::shared_ptr<const FieldRunRecord> record,
                            const std::filesystem::path& workingDirectory) {
  if (!record) return;
  proposedFile_ = PreviewFilePath(*record, workingDirectory);
  if (record == record_) return;  // already drawn
  record_ = std::move(record);
  image_ = RenderFieldPreview(*record_);
  picture_->setPixmap(QPixmap::fromImage(image_));
  setWindowTitle(TitleFor(*record_, CheckUnitPower(*record_).text));
  status_->clear();
  save_->setEnabled(true);
}

bool PreviewWindow::SavePicture(const QString& path) {
  std::string error;
  const bool saved = SavePng(image_, std::filesystem::path(path.toStdString()), error);
  SetColour(status_, saved ? QColor(0, 0, 0) : QColor(255, 0, 0));
  status_->setText(saved ? QStringLiteral("Saved %1").arg(path) : QString::fromStdString(error));
  return saved;
}

void PreviewWindow::AskAndSave() {
  if (image_.isNull()) return;
  QFileDialog dialog(this, QStringLiteral("Save PNG"));
  dialog.setObjectName(QStringLiteral("SavePngDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QStringLiteral("PNG Pictures (*.png)"), QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("png"));
  const QFileInfo proposed(QString::fromStdString(proposedFile_.string()));
  dialog.setDirectory(proposed.absolutePath());
  dialog.selectFile(proposed.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SavePicture(dialog.selectedFiles().first());
}

}  // namespace tavora::gui
