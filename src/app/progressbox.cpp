/*
 * Each report or message replaces the whole drawing, and changed_ is called last so that its
 * listener sees the finished state.
 */
#include "app/progressbox.h"

namespace tavora {

void ProgressDisplay::ShowProgress(std::string text, double percent) {
  box_.drawing = ProgressBox::Drawing{std::move(text), percent, box_.foreColor, true};
  failureShown_ = false;
  changed_();
}

void ProgressDisplay::Clear() {
  const bool wasDrawn = box_.drawing.has_value();
  box_.drawing.reset();
  failureShown_ = false;
  // Clearing an empty box tells nobody.
  if (wasDrawn) changed_();
}

void ProgressDisplay::ShowMessage(std::string_view text, Rgb colour) {
  box_.drawing = ProgressBox::Drawing{std::string(text), 0.0, colour, false};
  failureShown_ = colour == kRed;
  changed_();
}

}  // namespace tavora
