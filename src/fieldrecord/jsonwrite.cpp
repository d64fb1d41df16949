/*
 * Builds the JSON text that describes a run's .npy files by plain string concatenation, with no
 * JSON library to check the syntax. NpyJson puts the whole object together in one pass, and Quoted
 * and Number turn each text and number into valid JSON. NpyJsonParts defers that work to a part
 * tied to the whole run, so the unit power is computed only when the part runs. The part refers to
 * the record rather than copying it, so the record must outlive the part.
 */
#include "fieldrecord/jsonwrite.h"

#include <cmath>
#include <variant>

#include "common/numtext.h"
#include "fieldrecord/exportformats.h"
#include "fieldrecord/exportmetadata.h"
#include "fieldrecord/unitpower.h"

namespace tavora {

namespace {

// A JSON string: quotes, backslashes and control characters escaped, every other byte as it
// is (the texts are the run's own: its mode name, its files' names).
std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the
    // control-character test below and index kHex out of range; as unsigned it is 195 and is
    // copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (byte < 0x20) {
      s += "\\u00";
      s += kHex[byte >> 4];
      s += kHex[byte & 0xFu];
    } else {
      s += c;
    }
  }
  return s + "\"";
}

// A JSON number: the shortest exact text, or null for a value JSON has no number for.
std::string Number(double v) { return std::isfinite(v) ? ShortestText(v) : "null"; }

std::string_view FieldOf(Component c) {
  return c == Component::EX || c == Component::EY || c == Component::EZ ? "E" : "H";
}

// Text added here counts against kNpyJsonBytes, the fixed allowance that NpyBytes includes for
// this file.
std::string NpyJson(const FieldRunRecord& record, std::span<const Component> components, double unitPower) {
  const FieldRunInputs& in = record.inputs;
  // With centerX 100 and a cell of 0.5 mm, the origin written below is -50 mm, so i = 100 lands on
  // x = 0.
  const double cell = record.CellMm();
  const std::string n = std::to_string(record.size);
  std::string json = "{\n";
  json += "  \"description\": " +
          Quoted(
              "Field maps of a circular-waveguide mode: complex r.m.s. amplitudes for 1 W carried by the mode, "
              "E in V/mm (= kV/m) and H in A/mm (= kA/m), with the time factor e^{+j omega t} and the run's "
              "phase factor in them; the fields at the run's phase are their real parts.") +
          ",\n";
  json += "  \"files\": [\n";
  for (std::size_t k = 0; k < components.size(); ++k) {
    const Component c = components[k];
    json += "    {\"file\": " + Quoted(NpyFilePath(in, c, {}).filename().string()) +
            ", \"component\": " + Quoted(ComponentCode(c)) + ", \"field\": " + Quoted(FieldOf(c)) +
            ", \"dtype\": \"<c8\", \"shape\": [" + n + ", " + n +
            "], \"order\": \"C\", \"axes\": [\"i\", \"j\"], \"units\": " + Quoted(ComponentUnits(c)) + "}";
    json += k + 1 < components.size() ? ",\n" : "\n";
  }
  json += "  ],\n";
  // Point (i, j) at ((i - Cx) cell, (j - Cy) cell), as in the .vti.
  json +=
      "  \"grid\": {\"axes\": {\"i\": \"x\", \"j\": \"y\"}, \"points\": [" + n + ", " + n + "], \"origin\": [" +
      Number(-in.centerX * cell) + ", " + Number(-in.centerY * cell) + "], \"cell\": " + Number(cell) +
      ", \"units\": " + Quoted(kCoordinateUnits) +
      ", \"coordinates\": \"x = origin[0] + i * cell, y = origin[1] + j * cell, the guide's axis at x = y = 0\"},\n";
  const std::vector<ExportMetadatum> metadata = RunMetadata(record, unitPower);
  json += "  \"run\": {\n";
  // Gathered in the same pass but written after the run object closes, since units is an object of
  // its own; a datum without a unit gets no entry there.
  std::string units;
  for (std::size_t k = 0; k < metadata.size(); ++k) {
    const ExportMetadatum& datum = metadata[k];
    json += "    " + Quoted(datum.name) + ": ";
    if (const double* number = std::get_if<double>(&datum.value)) {
      json += Number(*number);
    } else {
      json += Quoted(std::get<std::string>(datum.value));
    }
    json += k + 1 < metadata.size() ? ",\n" : "\n";
    if (!datum.unit.empty())
      units += std::string(units.empty() ? "" : ", ") + Quoted(datum.name) + ": " + Quoted(datum.unit);
  }
  json += "  },\n";
  json += "  \"units\": {" + units + "}\n";
  return json + "}\n";
}

}  // namespace

std::vector<ExportPart> NpyJsonParts(const FieldRunRecord& record, std::span<const Component> components) {
  // Copied because a span owns nothing and the part may run after the caller's array is gone.
  const std::vector<Component> codes(components.begin(), components.end());
  return {{0, {kWholeRun}, [&record, codes](ChunkedOutput& out) {
             out.Put(NpyJson(record, codes, UnitPower(record)));
             return out.Finish();
           }}};
}

std::string NpyJsonContent(const FieldRunRecord& record) {
  return AssembledContent(NpyJsonParts(record, ComponentsOf(record)));
}

}  // namespace tavora
