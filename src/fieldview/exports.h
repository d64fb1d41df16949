#pragma once
// Exports of a recorded run beside its field files for other tools, holding exactly the
// field files' single-precision values: a NumPy file per component (ote11.ex.npy) and a VTK
// ImageData file per run (ote11.vti). The header that callers include; the exports are cut
// along their concerns:
//
// - fieldview/exportformats.h: the table of formats (names, files, writers), the choice of
//   rows a run exports, their file paths and the room they take;
// - fieldview/exporttexts.h: the --export list and its help, and the message that counts
//   the exported files;
// - fieldview/exportwriter.h: the writer that stages and writes the files' parts at once,
//   during a run or after it, and publishes them together;
// - fieldview/npywrite.h, fieldview/vtiwrite.h, fieldview/jsonwrite.h: each format's bytes
//   (the .npy files' JSON beside them), as the parts of its files (fieldview/exportpart.h);
// - fieldview/exportmetadata.h: what the files say of the run beside the arrays.

#include "fieldview/exportformats.h"
#include "fieldview/exportmetadata.h"
#include "fieldview/exportpart.h"
#include "fieldview/exporttexts.h"
#include "fieldview/exportwriter.h"
#include "fieldview/jsonwrite.h"
#include "fieldview/npywrite.h"
#include "fieldview/vtiwrite.h"
