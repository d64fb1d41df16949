#include "gui/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

#include "gui/aboutwindow.h"
#include "gui/helpwindow.h"

namespace tavora::gui {

QtShell::QtShell(QWidget* mainWindow) : mainWindow_(mainWindow) {}

QtShell::~QtShell() = default;

void QtShell::OpenHelp() {
  if (!help_) help_ = std::make_unique<HelpWindow>();
  help_->ShowContents();
}

void QtShell::ShowAbout() {
  if (!about_) about_ = std::make_unique<AboutWindow>(mainWindow_);
  about_->show();
  about_->raise();
  about_->activateWindow();
}

void QtShell::Quit() {
  // Hidden rather than closed: closing the main window is itself a way to end the program.
  if (help_) help_->hide();
  if (about_) about_->hide();
  if (mainWindow_) mainWindow_->hide();
  QCoreApplication::exit(0);
}

void ShowWholeColumns(QFileDialog& dialog) {
  dialog.setViewMode(QFileDialog::Detail);
  auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!list) return;
  QHeaderView* header = list->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  // Room for a name of 30 characters beside a size, a type and a date as the list shows them.
  const QFontMetrics fm = list->fontMetrics();
  const QString date = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  int width = dialog.width() - list->viewport()->width() + fm.averageCharWidth() * 30;
  for (const QString& text : {QStringLiteral("999.9 KiB"), QStringLiteral("Parameter File"), date}) {
    width += fm.horizontalAdvance(text) + 24;
  }
  if (const QScreen* screen = dialog.screen()) width = std::min(width, screen->availableGeometry().width() - 16);
  dialog.resize(std::max(dialog.width(), width), dialog.height());
}

QtFileOpenDialog::QtFileOpenDialog(QWidget* parent, const MainFormModel& model) : parent_(parent), model_(model) {}

QStringList QtFileOpenDialog::NameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Pairs of description and pattern; the last part after the final "|" is empty.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");  // every file, with or without a dot
    }
    // The dialog matches the patterns in the last parentheses and, with its filter details
    // hidden, shows the description alone.
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

std::optional<std::string> QtFileOpenDialog::Show(const FileDialogRequest& request) {
  QFileDialog dialog(parent_, QString::fromStdString(request.title));
  dialog.setObjectName(QStringLiteral("CommonDialog1"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QStringList filters = NameFilters(request.filter);
  dialog.setNameFilters(filters);
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size()) {
    dialog.selectNameFilter(filters[request.filterIndex - 1]);
  }
  // Start where the previous file was, or in the working directory.
  if (!request.fileName.empty()) {
    const QFileInfo previous(QString::fromStdString(request.fileName));
    dialog.setDirectory(previous.absolutePath());
    dialog.selectFile(previous.fileName());
  } else {
    dialog.setDirectory(QString::fromStdString(model_.WorkingDirectory().string()));
  }
  ShowWholeColumns(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return QFileInfo(chosen.first()).absoluteFilePath().toStdString();
}

}  // namespace tavora::gui
