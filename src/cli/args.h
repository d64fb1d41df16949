#pragma once
// The command-line grammar shared by every subcommand of tavora-calc:
//
//   --name value     an option with its value in the next argument
//   --name=value     the same in one argument; the only form for a value that starts with
//                    "-" (--phase=-45), since in the first form such a word reads as the next
//                    option and the value as missing
//   --flag           an option without a value (declared with takesValue = false)
//   word             a positional argument (a lone "-" counts as one)
//   --               ends the options: every later argument is positional
//
// Anything else that starts with "-", an option given twice, a value given to a flag and a
// missing value are usage errors: ParseArgs throws UsageError with a message that names the
// argument at fault, and the tool exits with kExitUsage.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavora::cli {

// Exit status of tavora-calc.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a calculation or a file failed
inline constexpr int kExitUsage = 2;    // bad arguments

// The longest option value: what a text box of the window holds.
inline constexpr std::size_t kMaxOptionTextLength = 32767;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A subcommand's body with its usage errors reported the one way: "tavora-calc calc: ...",
// then where its options are described, and exit status 2.
int ReportingUsageErrors(std::string_view command, std::ostream& err, const std::function<int()>& body);

// One option a subcommand accepts.
struct OptionSpec {
  std::string_view name;  // without the leading "--"
  bool takesValue = true;
  std::string_view valueName;  // for the usage text ("MM"); empty for a flag
  std::string_view help;       // one line for the usage text
};

class ParsedArgs {
 public:
  bool Has(std::string_view name) const { return options_.find(name) != options_.end(); }
  // The value of an option, or nothing when it was not given (a flag's value is empty).
  std::optional<std::string> Get(std::string_view name) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  friend ParsedArgs ParseArgs(const std::vector<std::string>&, std::span<const OptionSpec>);
  std::map<std::string, std::string, std::less<>> options_;
  std::vector<std::string> positional_;
};

// Parses args (the words after the subcommand) against the accepted options.
// Throws UsageError.
ParsedArgs ParseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> options);

// The value of a number option read strictly (the whole text a decimal number, blanks at
// either end allowed), or nothing when the option was not given. Throws UsageError naming
// the option when the text is not a number.
std::optional<double> NumberOption(const ParsedArgs& args, std::string_view name);

// The accepted options as usage lines ("  --diameter MM   waveguide diameter"), one per line.
std::string OptionsHelp(std::span<const OptionSpec> options);

}  // namespace tavora::cli
