#pragma once
// The field files of a run written from its kept values (FieldRunRecord) instead of from a
// new calculation: what the Python module's FieldMaps.write() does with the maps it holds.
//
// The record holds each point's pair as the field file's text reads back (fieldrecord.h).
// Seven significant digits of a single-precision number read back as the nearest float, and
// that float written again to seven digits gives the same text for every float but four:
// the texts 1E+28 and 1E-38 (and their negatives) read back as floats that 9.999999E+27 and
// 9.999999E-39 read back as too (a float's step there is wider than the seventh digit's), so
// a record holding one of those cannot tell which text its run wrote. Checked over every
// float by the tests. Such a record is not written (KeptText::Unknown): its owner computes
// the files instead, so that the files are always byte for byte those the run writes.

#include <filesystem>
#include <string>
#include <vector>

#include "fieldrecord/fieldrecord.h"

namespace tavora {

class FileSet;

// Stages the field files of run, named after names.fileNameText (the record's own inputs, or
// the same run under another name), in the record's order of components; their paths go
// to staged. Up to threads files are formatted side by side (0: one per component). Failed
// with a message naming the file at fault, or Unknown for a record whose text is not known;
// what was staged stays in files for its owner to discard.
enum class KeptText { Staged, Failed, Unknown };
KeptText StageRecordFieldFiles(const FieldRunRecord& run, const FieldRunInputs& names,
                               const std::filesystem::path& folder, unsigned threads, FileSet& files,
                               std::vector<std::filesystem::path>& staged, std::string& error);

// Whether the text of the field-file item whose value reads back as v is not known from v
// alone: the four floats above.
bool TextOfItemUnknown(float v);

}  // namespace tavora
