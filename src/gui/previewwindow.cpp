#include "gui/previewwindow.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <string>

#include "fieldrecord/unitpower.h"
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
      picture_(new QLabel(this)),
      status_(new QLabel(this)),
      save_(new QPushButton(QStringLiteral("&Save PNG..."), this)) {
  setObjectName(QStringLiteral("Preview"));
  setWindowTitle(QStringLiteral("Field Preview"));

  picture_->setObjectName(QStringLiteral("previewPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  // The picture takes the room the window gives it, and FitPicture fills it.
  picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  picture_->setMinimumSize(1, 1);
  picture_->installEventFilter(this);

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
  layout->addWidget(picture_, 1);

  // The picture at its full size under the button row, when the screen has room for it;
  // else the window fills the screen and the picture is scaled down into it.
  const QMargins margins = layout->contentsMargins();
  QSize want =
      kPreviewSize + QSize(margins.left() + margins.right(),
                           margins.top() + margins.bottom() + buttons->sizeHint().height() + layout->spacing());
  if (const QScreen* screen = this->screen()) {
    // The frame's title bar and borders come on top of the window's own size.
    want = want.boundedTo(screen->availableSize() - QSize(16, 48));
  }
  resize(want);
}

void PreviewWindow::FitPicture() {
  if (image_.isNull()) return;
  const QSize room = picture_->contentsRect().size();
  if (image_.width() <= room.width() && image_.height() <= room.height()) {
    picture_->setPixmap(QPixmap::fromImage(image_));
  } else {
    picture_->setPixmap(QPixmap::fromImage(image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == picture_ && event->type() == QEvent::Resize) FitPicture();
  return QWidget::eventFilter(watched, event);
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
  FitPicture();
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
