#pragma once
// The window's session written down as it happens (tavora --record FILE): every user edit,
// pick and click the window passes to its model, as lines of the action language that
// tavora-calc replay plays again.

#include "app/actions.h"

namespace tavora::gui {

class MainWindow;

// Listens to the window's controls, menus, toolbar, progress box and dialogs, each after the
// window's own handling, and writes what the user did to recorder. The file dialog's answers
// are recorded by the model's dialog itself (RecordedFileOpenDialog).
void RecordSession(MainWindow& window, ActionRecorder& recorder);

}  // namespace tavora::gui
