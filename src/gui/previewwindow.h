#pragma once
// The field preview: the picture of the last complete run's five maps, as the preview
// renderer draws it, in a modeless window that is created once and reused. Its title names
// the mode and the unit-power check; "Save PNG..." writes the picture where the user says.

#include <QImage>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "fieldrecord/fieldrecord.h"

class QLabel;
class QPushButton;

namespace tavora::gui {

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  PreviewWindow();

  // Shows the picture of record (a complete run) and keeps it for a later save, which
  // proposes the picture's file beside the run's field files (a relative File Name is taken
  // relative to workingDirectory).
  void ShowRun(std::shared_ptr<const FieldRunRecord> record, const std::filesystem::path& workingDirectory);

  const QImage& Image() const { return image_; }
  // The picture as shown: the whole image, scaled down (aspect kept) when the window is
  // smaller than it, so that its maps and their scales are always in view.
  const FieldRunRecord* Run() const { return record_.get(); }
  QLabel* Picture() const { return picture_; }
  QLabel* Status() const { return status_; }

  // The title for a run: "Field Preview - OTE11 - unit power: 1.0012 (within 1%)".
  static QString TitleFor(const FieldRunRecord& record, const std::string& powerText);

  // Writes the picture to path as PNG; the status line tells where it went, or in red why
  // it could not.
  bool SavePicture(const QString& path);

 private:
  void AskAndSave();  // the Save PNG... button: a save dialog, then SavePicture
  void FitPicture();  // the image into the picture's place
  bool eventFilter(QObject* watched, QEvent* event) override;  // the picture's resizes

  std::shared_ptr<const FieldRunRecord> record_;
  std::filesystem::path proposedFile_;
  QImage image_;
  QLabel* picture_;
  QLabel* status_;
  QPushButton* save_;
};

}  // namespace tavora::gui
