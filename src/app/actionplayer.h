#pragma once
// Plays actions of the action language on a fresh model as the window's user would (the
// tool's replay).

#include <deque>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/actionlanguage.h"
#include "app/mainform.h"
#include "app/statejson.h"

namespace tavora {

// The model's platform is faked: the file dialog answers what the script said, Help and About
// are counted, and Exit ends the play. The model must be fresh; the player becomes its
// observer, shell and file dialog.
class ActionPlayer : private ModelObserver, private Shell, private FileOpenDialog {
 public:
  explicit ActionPlayer(MainFormModel& model);
  ~ActionPlayer() override;
  ActionPlayer(const ActionPlayer&) = delete;
  ActionPlayer& operator=(const ActionPlayer&) = delete;

  // Runs one action; a dump writes its line to out. Nothing runs once the program has ended.
  void Run(const Action& action, std::ostream& out);
  bool Ended() const { return extras_.ended; }
  // The dump's line, which starts the next count of files, help and About.
  std::string Dump();

 private:
  void Perform(const Action& action);
  void FilesWritten(const std::vector<std::filesystem::path>& files) override;
  void OpenHelp() override { ++extras_.help; }
  void ShowAbout() override { ++extras_.about; }
  void Quit() override { extras_.ended = true; }
  std::optional<std::string> Show(const FileDialogRequest& request) override;

  MainFormModel& model_;
  DumpExtras extras_;
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace tavora
