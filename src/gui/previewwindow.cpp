#include "gui/previewwindow.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "fieldrecord/unitpower.h"
#include "gui/platform.h"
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
      progress_(new QProgressBar(this)),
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

  progress_->setObjectName(QStringLiteral("previewProgress"));
  progress_->setRange(0, kPreviewPanels);
  progress_->setFormat(QStringLiteral("%v of %m maps"));
  progress_->setMaximumWidth(160);
  progress_->hide();

  link_->window = this;

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save_);
  buttons->addWidget(status_, 1);
  buttons->addWidget(progress_);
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

PreviewWindow::~PreviewWindow() {
  if (abandon_) abandon_->store(true);
  std::unique_lock<std::mutex> lock(link_->mutex);
  link_->window = nullptr;
  // An abandoned drawing stops within a few hundred rows of its grid: wait for it, so that
  // no thread draws while the program ends, but never long enough to hold up the close.
  link_->ended.wait_for(lock, std::chrono::milliseconds(500), [this] { return link_->drawing == 0; });
}

void PreviewWindow::ShowRun(std::shared_ptr<const FieldRunRecord> record,
                            const std::filesystem::path& workingDirectory) {
  if (!record) return;
  proposedFile_ = PreviewFilePath(*record, workingDirectory);
  if (record == record_) return;  // drawn, or being drawn
  // The earlier run's values (670 MB at 4096 x 4096) are freed on the drawing thread, not here.
  std::shared_ptr<const FieldRunRecord> earlier = std::exchange(record_, std::move(record));
  Draw(std::move(earlier));
}

void PreviewWindow::Draw(std::shared_ptr<const FieldRunRecord> earlier) {
  if (abandon_) abandon_->store(true);  // an older run's picture is no longer wanted
  abandon_ = std::make_shared<std::atomic<bool>>(false);
  const unsigned drawing = ++drawing_;
  drawn_ = false;
  save_->setEnabled(false);
  setWindowTitle(QStringLiteral("Field Preview - %1 - drawing").arg(QString::fromStdString(record_->ModeName())));
  SetColour(status_, QColor(0, 0, 0));
  status_->setText(QStringLiteral("Drawing the maps of %1, %2 x %3 points...")
                       .arg(QString::fromStdString(record_->ModeName()))
                       .arg(record_->size)
                       .arg(record_->size));
  progress_->setValue(0);
  progress_->show();

  // The thread holds what it reads: the record, its abandon flag and the link back here.
  {
    const std::lock_guard<std::mutex> lock(link_->mutex);
    ++link_->drawing;
  }
  std::thread([record = record_, earlier = std::move(earlier), abandon = abandon_, link = link_, drawing]() mutable {
    earlier.reset();
    const auto end = [&link] {
      const std::lock_guard<std::mutex> lock(link->mutex);
      --link->drawing;
      link->ended.notify_all();
    };
    // Told on the window's own thread, while it lives.
    const auto tell = [&link](std::function<void(PreviewWindow*)> call) {
      const std::lock_guard<std::mutex> lock(link->mutex);
      if (PreviewWindow* window = link->window) {
        QMetaObject::invokeMethod(
            window, [window, call = std::move(call)] { call(window); }, Qt::QueuedConnection);
      }
    };
    PreviewSteps steps;
    steps.stop = [&abandon] { return abandon->load(); };
    steps.panelDone = [&](int panels) {
      tell([drawing, panels](PreviewWindow* window) { window->PanelDone(drawing, panels); });
    };
    QImage image = RenderFieldPreview(*record, kPreviewSize, steps);
    if (!image.isNull()) {
      const QString power = QString::fromStdString(CheckUnitPower(*record).text);
      tell([drawing, image, power](PreviewWindow* window) { window->Finished(drawing, image, power); });
    }
    end();
  }).detach();
}

void PreviewWindow::PanelDone(unsigned drawing, int panels) {
  if (drawing == drawing_) progress_->setValue(panels);
}

void PreviewWindow::Finished(unsigned drawing, QImage image, QString powerText) {
  if (drawing != drawing_) return;  // a newer run is being drawn
  image_ = std::move(image);
  drawn_ = true;
  FitPicture();
  setWindowTitle(TitleFor(*record_, powerText.toStdString()));
  progress_->hide();
  status_->clear();
  save_->setEnabled(true);
  emit PictureDrawn();
}

bool PreviewWindow::SavePicture(const QString& path) {
  std::string error;
  const bool saved = SavePng(image_, std::filesystem::path(path.toStdString()), error);
  SetColour(status_, saved ? QColor(0, 0, 0) : QColor(255, 0, 0));
  status_->setText(saved ? QStringLiteral("Saved %1").arg(path) : QString::fromStdString(error));
  return saved;
}

void PreviewWindow::AskAndSave() {
  if (image_.isNull() || !drawn_) return;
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
  ShowWholeColumns(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SavePicture(dialog.selectedFiles().first());
}

}  // namespace tavora::gui
