#pragma once
// The rotating mode of a calculation (--rotating co|counter), written by the same code as the
// window's Export (app/rotatingexport.h) with the run's exports, preview and threads.

#include "app/rotatingexport.h"
#include "cli/calculate.h"
#include "fieldview/fieldrecord.h"
#include "fieldview/rotating.h"

namespace tavora::cli {

using tavora::RotatingOutcome;

RotatingOutcome WriteRotatingMode(const FieldRunRecord& picked, Rotation rotation, const RunOptions& options);

}  // namespace tavora::cli
