// Placeholder until the generated table lands.
#include "modemath/eigenvalue.h"
namespace tavora::detail {
namespace {
constexpr EigenRow kTe[] = {{1, 1, 1.84118378134066}};
constexpr EigenRow kTm[] = {{0, 1, 2.40482555769577}};
}  // namespace
std::span<const EigenRow> TeRows() { return kTe; }
std::span<const EigenRow> TmRows() { return kTm; }
}  // namespace tavora::detail
