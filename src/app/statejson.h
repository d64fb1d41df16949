#pragma once
// The state of the window's model as one line of JSON, the action player's "dump": what a
// replayed session is compared by.

#include <string>
#include <string_view>
#include <vector>

#include "app/mainform.h"

namespace tavora {

// What the player adds to the model's state: the files written, the help and About asked for,
// whether the program ended.
struct DumpExtras {
  std::vector<std::string> files;  // relative to the working directory where they lie in it
  int help = 0, about = 0;
  bool ended = false;
};

// Every control's text, the guide-wavelength label's colour, the progress box, every member
// of the parameter set, and the extras.
std::string StateJson(const MainFormModel& model, const DumpExtras& extras);
// A JSON string of text; a byte that is no UTF-8 becomes the replacement character.
std::string JsonString(std::string_view text);

}  // namespace tavora
