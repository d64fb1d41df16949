#pragma once
// The field preview: the picture of the last complete run's five maps, as the preview
// renderer draws it, in a modeless window that is created once and reused. Its title names
// the mode and the unit-power check; "Save PNG..." writes the picture where the user says.
//
// The picture is drawn on a thread of its own, so that the window and the main window answer
// while a large grid's maps are drawn (a 4096 x 4096 run takes seconds): the status line and
// a bar count the six panels, and the picture takes its place when it is whole. The run's
// values stay alive for the drawing through the record it shares. A newer run, or the window
// closed for good, abandons a drawing under way.

#include <QImage>
#include <QString>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "fieldrecord/fieldrecord.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavora::gui {

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  PreviewWindow();
  ~PreviewWindow() override;

  // Shows the picture of record (a complete run) and keeps it for a later save, which
  // proposes the picture's file beside the run's field files (a relative File Name is taken
  // relative to workingDirectory). Returns at once; the picture follows when drawn.
  void ShowRun(std::shared_ptr<const FieldRunRecord> record, const std::filesystem::path& workingDirectory);

  // The run shown, or being drawn.
  const FieldRunRecord* Run() const { return record_.get(); }
  // The picture of Run() is whole and shown (Image() is it).
  bool Drawn() const { return drawn_; }
  const QImage& Image() const { return image_; }
  // The picture as shown: the whole image, scaled down (aspect kept) when the window is
  // smaller than it, so that its maps and their scales are always in view.
  QLabel* Picture() const { return picture_; }
  QLabel* Status() const { return status_; }
  QProgressBar* Progress() const { return progress_; }

  // The title for a run: "Field Preview - OTE11 - unit power: 1.0012 (within 1%)".
  static QString TitleFor(const FieldRunRecord& record, const std::string& powerText);

  // Writes the picture to path as PNG; the status line tells where it went, or in red why
  // it could not.
  bool SavePicture(const QString& path);

 signals:
  // The picture of Run() has been drawn and shown.
  void PictureDrawn();

 private:
  // The link between a drawing thread and this window: cut when the window goes, so that a
  // drawing that ends later tells no one.
  struct Link {
    std::mutex mutex;
    std::condition_variable ended;
    PreviewWindow* window = nullptr;
    int drawing = 0;  // threads that still draw
  };
  // Draws record_ on a thread of its own, which also lets go of the earlier run's record.
  void Draw(std::shared_ptr<const FieldRunRecord> earlier);
  void PanelDone(unsigned drawing, int panels);
  void Finished(unsigned drawing, QImage image, QString powerText);
  void AskAndSave();  // the Save PNG... button: a save dialog, then SavePicture
  void FitPicture();  // the image into the picture's place
  bool eventFilter(QObject* watched, QEvent* event) override;  // the picture's resizes

  std::shared_ptr<const FieldRunRecord> record_;
  std::filesystem::path proposedFile_;
  QImage image_;
  bool drawn_ = false;
  unsigned drawing_ = 0;                        // the number of the latest drawing
  std::shared_ptr<std::atomic<bool>> abandon_;  // of the drawing under way
  std::shared_ptr<Link> link_ = std::make_shared<Link>();
  QLabel* picture_;
  QLabel* status_;
  QProgressBar* progress_;
  QPushButton* save_;
};

}  // namespace tavora::gui
