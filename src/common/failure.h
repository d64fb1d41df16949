#pragma once
// One failure vocabulary for what leaves the core: what went wrong (the kind), what is at
// fault (the subject: the box, file or option a person must look at), and the sentence a
// person reads. Each boundary maps a failure once: the tool's dispatcher to an exit status,
// the Python module to an exception type, the window to a red message in the progress box.

#include <string>
#include <utility>

namespace tavora {

enum class FailureKind {
  Input,    // a value that cannot be used: a box, an option, an argument
  Refused,  // valid inputs that the command will not run: cut off, a zero field, another run
  File,     // a file or a folder that cannot be read or written
  Memory,   // not enough memory for the work asked for
  Stopped,  // the user or a signal stopped the work
};

struct Failure {
  FailureKind kind = FailureKind::Input;
  std::string subject;  // "Distance", "out/ote11.vti", "--eigen"; empty when nothing in particular
  std::string message;  // the whole sentence, the subject named in it
};

inline Failure InputFailure(std::string subject, std::string message) {
  return Failure{FailureKind::Input, std::move(subject), std::move(message)};
}
inline Failure RefusedFailure(std::string message) { return Failure{FailureKind::Refused, {}, std::move(message)}; }
inline Failure FileFailure(std::string message) { return Failure{FailureKind::File, {}, std::move(message)}; }
inline Failure FileFailure(std::string subject, std::string message) {
  return Failure{FailureKind::File, std::move(subject), std::move(message)};
}

}  // namespace tavora
