#pragma once
// A member of the parameter set: unset, a number or a text. It holds whatever kind of
// value was stored last; an unset member reads as 0 where a number is wanted and as the
// empty text where a text is wanted.

#include <string>
#include <utility>
#include <variant>

namespace tavora {

class Value {
 public:
  Value() = default;
  Value(double number) : v_(number) {}                // NOLINT(google-explicit-constructor): stored like an assignment
  Value(std::string text) : v_(std::move(text)) {}    // NOLINT(google-explicit-constructor)
  Value(const char* text) : v_(std::string(text)) {}  // NOLINT(google-explicit-constructor)

  bool IsUnset() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsNumber() const { return std::holds_alternative<double>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }

  // The number held; 0 when unset or when a text is held (no member is read as a number
  // while it holds a text: every command stores numbers before it reads them).
  double Number() const {
    const double* d = std::get_if<double>(&v_);
    return d ? *d : 0.0;
  }
  // The text held; the empty text when unset or when a number is held.
  const std::string& Text() const {
    static const std::string empty;
    const std::string* s = std::get_if<std::string>(&v_);
    return s ? *s : empty;
  }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, double, std::string> v_;
};

}  // namespace tavora
