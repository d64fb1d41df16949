/*
 * Builds the dump by appending to one string in a fixed order of keys, so that equal states give
 * equal lines. StateJson goes through the controls, the label colour, the progress box, the
 * parameters and the extras; the texts it takes from them pass through JsonString, which quotes
 * and escapes them. Doubles are written as strings too, because a JSON number has no form for an
 * infinity or a NaN.
 */
#include "app/statejson.h"

#include <charconv>
#include <cstdio>

#include "app/actionlanguage.h"
#include "common/numtext.h"

namespace tavora {
namespace {

// Seven characters and the closing NUL fill the buffer exactly: 255, 128, 0 gives #ff8000.
std::string ColourText(Rgb c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

// The kind stands beside the value because a number and a text can have the same quoted value, and
// a comparison must still tell them apart.
std::string ValueJson(const Value& v) {
  if (v.IsNumber()) return "{\"kind\":\"number\",\"value\":" + JsonString(ShortestText(v.Number())) + "}";
  if (v.IsText()) return "{\"kind\":\"text\",\"value\":" + JsonString(v.Text()) + "}";
  return "{\"kind\":\"unset\",\"value\":null}";
}

std::string MembersJson(const ParameterSet& p) {
  struct Member {
    const char* name;
    const Value* value;
    const double* number;
  };
  // Each row sets just one of the two pointers: value for a Value member, number for the plain
  // doubles PhaseRadians and BesselArgument. The loop below reads number whenever value is null,
  // so a new row must fill one of them.
  const Member members[] = {
      {"AzimuthalModeNumber", &p.AzimuthalModeNumber, nullptr},
      {"RadialModeNumber", &p.RadialModeNumber, nullptr},
      {"ComponentName", &p.ComponentName, nullptr},
      {"SubName", &p.SubName, nullptr},
      {"Polarization", &p.Polarization, nullptr},
      {"OpenNewFile", &p.OpenNewFile, nullptr},
      {"PhaseCos", &p.PhaseCos, nullptr},
      {"RealWGDiameter", &p.RealWGDiameter, nullptr},
      {"FreeSpaceWaveNumber", &p.FreeSpaceWaveNumber, nullptr},
      {"WGRadius", &p.WGRadius, nullptr},
      {"ScreenSize", &p.ScreenSize, nullptr},
      {"WGCenterX", &p.WGCenterX, nullptr},
      {"WGCenterY", &p.WGCenterY, nullptr},
      {"Frequency", &p.Frequency, nullptr},
      {"Phase", &p.Phase, nullptr},
      {"Distance", &p.Distance, nullptr},
      {"PhaseRadians", nullptr, &p.PhaseRadians},
      {"EigenValueUmn", &p.EigenValueUmn, nullptr},
      {"BesselResult", &p.BesselResult, nullptr},
      {"PhaseSin", &p.PhaseSin, nullptr},
      {"Cutoff", &p.Cutoff, nullptr},
      {"WGWavelength", &p.WGWavelength, nullptr},
      {"Beta", &p.Beta, nullptr},
      {"BesselArgument", nullptr, &p.BesselArgument},
      {"FreeSpaceWavelength", &p.FreeSpaceWavelength, nullptr},
  };
  std::string json = "{";
  for (const Member& m : members) {
    if (json.size() > 1) json += ",";
    json += JsonString(m.name) + ":" + ValueJson(m.value ? *m.value : Value(*m.number));
  }
  return json + "}";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      json += "\xEF\xBF\xBD";  // a byte that is no UTF-8: the replacement character
      ++at;
      continue;
    }
    // Unsigned, because the bytes of a multi-byte character are 0x80 and above: as a signed char
    // they would be negative and pass the test for control characters. As it is, the whole
    // sequence reaches the append unescaped.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"')
      json += "\\\"";
    else if (c == '\\')
      json += "\\\\";
    else if (c == '\n')
      json += "\\n";
    else if (c == '\t')
      json += "\\t";
    else if (c == '\r')
      json += "\\r";
    else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      json += buffer;
    } else {
      json.append(text.substr(at, length));
    }
    at += length;
  }
  return json + "\"";
}

std::string StateJson(const MainFormModel& model, const DumpExtras& extras) {
  std::string json = "{\"controls\":{";
  for (int i = 0; i < kControlCount; ++i) {
    const auto c = static_cast<Control>(i);
    if (i > 0) json += ",";
    json += JsonString(ControlName(c)) + ":" + JsonString(model.Text(c));
  }
  json += "},\"lblWGwavelengthColour\":" + JsonString(ColourText(model.WGWavelengthColour()));
  const ProgressBox& box = model.Progress();
  json += ",\"progress\":{\"cleared\":";
  // Without a drawing the object holds only cleared as true; the text, percent and colour keys are
  // left out.
  if (box.drawing) {
    json += "false,\"text\":" + JsonString(box.drawing->text) +
            ",\"percent\":" + JsonString(ShortestText(box.drawing->percent)) +
            ",\"colour\":" + JsonString(ColourText(box.drawing->colour));
  } else {
    json += "true";
  }
  json += "},\"params\":" + MembersJson(model.Params()) + ",\"files\":[";
  for (std::size_t k = 0; k < extras.files.size(); ++k) json += (k ? "," : "") + JsonString(extras.files[k]);
  json += "],\"help\":" + std::to_string(extras.help) + ",\"about\":" + std::to_string(extras.about) +
          ",\"ended\":" + (extras.ended ? "true" : "false") + "}";
  return json;
}

}  // namespace tavora
