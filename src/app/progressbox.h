#pragma once
// The progress picture box Picture1 as data, and the one class that draws on it: the
// calculation's progress reports, the messages of commands, and clearing it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/rgb.h"

namespace tavora {

// Picture1's foreground colour and what is drawn on it.
struct ProgressBox {
  Rgb foreColor = kBlack;
  // What the latest call drew since the box was last cleared: a text centred in the box
  // (none when empty) and a filled bar from 0 to percent on a 0 .. 100 scale across the
  // inner width, both in colour, the bar drawn over the text with the not-xor pen.
  struct Drawing {
    std::string text;
    double percent = 0;
    Rgb colour;
    // A report of a calculation's progress (ShowProgress), as opposed to a command's
    // message: the window may let a report within a grid wait for its next paint.
    bool report = false;
  };
  std::optional<Drawing> drawing;
};

class ProgressDisplay {
 public:
  // changed: told after every drawing and every clearing of a drawn box (the window repaints).
  explicit ProgressDisplay(std::function<void()> changed) : changed_(std::move(changed)) {}

  const ProgressBox& Box() const { return box_; }
  // The foreground colour the next progress report draws in.
  void SetColour(Rgb colour) { box_.foreColor = colour; }
  // A progress report: the text and a bar of percent in the foreground colour, with the
  // not-xor pen on a 0 .. 100 scale.
  void ShowProgress(std::string text, double percent);
  // A message: red for a command that cannot go ahead, black for a report. A red one also
  // goes when a later command succeeds (ClearFailure).
  void ShowMessage(std::string_view text, Rgb colour);
  void Clear();
  // A command succeeded: a red message of an earlier failure no longer applies.
  void ClearFailure() {
    if (failureShown_) Clear();
  }

 private:
  ProgressBox box_;
  bool failureShown_ = false;  // the box shows a red message of a failed command
  std::function<void()> changed_;
};

}  // namespace tavora
