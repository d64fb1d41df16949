/*
 * Reads a subcommand's words against its table of options. ParseArgs fills a ParsedArgs, which
 * callers then ask through Has, Get and NumberOption. ParseArgs and NumberOption throw UsageError
 * on bad input, so both belong inside the body given to ReportingUsageErrors, which turns the
 * exception into a message and kExitUsage. OptionsHelp prints the same kind of table, so one table
 * can serve both the parser and the help.
 */
#include "cli/args.h"

#include <algorithm>
#include <ostream>

#include "common/numtext.h"

namespace tavora::cli {

std::optional<std::string> ParsedArgs::Get(std::string_view name) const {
  const auto it = options_.find(name);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

namespace {

const OptionSpec* Find(std::span<const OptionSpec> options, std::string_view name) {
  const auto it = std::find_if(options.begin(), options.end(), [&](const OptionSpec& o) { return o.name == name; });
  return it == options.end() ? nullptr : &*it;
}

// A word that reads as an option rather than as a value: "-" followed by anything.
bool LooksLikeOption(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> options) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Once "--" has been seen the form of a word no longer matters, so even a second "--" becomes
    // positional.
    if (optionsEnded || !LooksLikeOption(word)) {
      parsed.positional_.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word.rfind("--", 0) != 0) throw UsageError("unknown option '" + word + "'");

    const std::string_view body = std::string_view(word).substr(2);
    const size_t equals = body.find('=');
    // Only the first '=' splits: --sub=a=b gives the name sub and the value a=b. Without one,
    // equals is npos and substr takes the whole body.
    const std::string name(body.substr(0, equals));
    const OptionSpec* option = Find(options, name);
    if (option == nullptr) throw UsageError("unknown option '--" + name + "'");
    if (parsed.options_.count(name) != 0) throw UsageError("option '--" + name + "' given twice");

    std::string value;
    if (!option->takesValue) {
      if (equals != std::string_view::npos) throw UsageError("option '--" + name + "' takes no value");
    } else if (equals != std::string_view::npos) {
      value = std::string(body.substr(equals + 1));
    } else if (i + 1 < args.size() && !LooksLikeOption(args[i + 1])) {
      // Steps over the value, or the loop would read it again as a positional argument.
      value = args[++i];
    } else {
      std::string message = "option '--" + name + "' needs a value";
      // True for a next word with a single '-', as in --phase -45, where the message suggests
      // --phase=-45. A word starting with "--" gets no such hint.
      const bool negativeLooking = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
      if (negativeLooking) message += " (write --" + name + "=" + args[i + 1] + " for a value that starts with '-')";
      throw UsageError(message);
    }
    // A box holds at most 32767 characters; a longer text is no value of a box (and a
    // 100,000-digit number would take the mode lookup many seconds).
    if (value.size() > kMaxOptionTextLength) {
      throw UsageError("the value of '--" + name + "' is longer than " + std::to_string(kMaxOptionTextLength) +
                       " characters");
    }
    // A flag is stored with an empty value, so that Has finds it.
    parsed.options_.emplace(name, std::move(value));
  }
  return parsed;
}

std::optional<double> NumberOption(const ParsedArgs& args, std::string_view name) {
  const std::optional<std::string> text = args.Get(name);
  if (!text) return std::nullopt;
  const std::optional<double> number = StrictNumber(*text);
  if (!number) throw UsageError("option '--" + std::string(name) + "': '" + *text + "' is not a number");
  return number;
}

std::string OptionsHelp(std::span<const OptionSpec> options) {
  std::vector<std::string> left;
  size_t width = 0;
  for (const OptionSpec& o : options) {
    std::string head = "  --";
    head += o.name;
    if (o.takesValue) (head += ' ') += o.valueName;
    width = std::max(width, head.size());
    left.push_back(std::move(head));
  }
  std::string text;
  for (size_t i = 0; i < options.size(); ++i) {
    // Pads to the widest head plus three: beside "  --diameter MM" (15 characters), "  --m M" (7)
    // gets 15 - 7 + 3 = 11 blanks, and the help texts line up.
    text += left[i] + std::string(width - left[i].size() + 3, ' ') + std::string(options[i].help) + "\n";
  }
  return text;
}

// Only UsageError is caught; another exception passes on to the caller, and the body's own status
// is returned as it is.
int ReportingUsageErrors(std::string_view command, std::ostream& err, const std::function<int()>& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    err << "tavora-calc " << command << ": " << e.what() << "\n(see 'tavora-calc " << command << " --help')\n";
    return kExitUsage;
  }
}

}  // namespace tavora::cli
