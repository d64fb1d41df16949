#pragma once
// The action language and what works with it, for the window's recorder and the tool's
// replay: the language itself (app/actionlanguage.h, where its grammar is described), the
// state as JSON (app/statejson.h), the player (app/actionplayer.h) and the recorder
// (app/actionrecorder.h). The commands the lines name are the window's registry
// (app/commands.h).

#include "app/actionlanguage.h"
#include "app/actionplayer.h"
#include "app/actionrecorder.h"
#include "app/commands.h"
#include "app/statejson.h"
