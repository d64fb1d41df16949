#pragma once
// Exports of a recorded run beside its field files for other tools, holding exactly the
// field files' single-precision values: a NumPy file per component (ote11.ex.npy) and a VTK
// ImageData file per run (ote11.vti). The header that callers include; the exports are cut
// along their concerns:
//
// - fieldrecord/exportformats.h: the table of formats (names, files, writers), the choice of
//   rows a run exports, their file paths and the room they take;
// - fieldrecord/exporttexts.h: the --export list and its help, and the message that counts
//   the exported files;
// - fieldrecord/exportwriter.h: the writer that stages and writes the files' parts at once,
//   during a run or after it, and publishes them together;
// - fieldrecord/npywrite.h, fieldrecord/vtiwrite.h, fieldrecord/jsonwrite.h: each format's bytes
//   (the .npy files' JSON beside them), as the parts of its files (fieldrecord/exportpart.h);
// - fieldrecord/vtizlib.h: the .vti compressed with zlib as VTK compresses it;
// - fieldrecord/h5write.h: the HDF5 file in SI units for field solvers;
// - fieldrecord/vtiseries.h: the phase series (.pvd of .vti frames) and the volume (.vti of
//   depth K), the run's maps turned by phase factors;
// - fieldrecord/exportmetadata.h: what the files say of the run beside the arrays.

#include "fieldrecord/exportformats.h"
#include "fieldrecord/exportmetadata.h"
#include "fieldrecord/exportpart.h"
#include "fieldrecord/exporttexts.h"
#include "fieldrecord/exportwriter.h"
#include "fieldrecord/h5write.h"
#include "fieldrecord/jsonwrite.h"
#include "fieldrecord/npywrite.h"
#include "fieldrecord/vtiseries.h"
#include "fieldrecord/vtiwrite.h"
#include "fieldrecord/vtizlib.h"
