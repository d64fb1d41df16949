#include "fieldview/recordfollower.h"

#include <vector>

#include "common/atonce.h"
#include "fieldview/exports.h"
#include "fieldview/unitpower.h"

namespace tavora {

RecordFollower::RecordFollower(FieldRunRecorder& recorder, const FieldRunRecord& record, ExportWriter* exports)
    : recorder_(recorder), record_(record), exports_(exports) {}

RecordFollower::~RecordFollower() {
  if (summing_.valid()) summing_.wait();
}

void RecordFollower::GeneratorFinished(const GeneratorSpec& g) {
  recorder_.GeneratorFinished(g);
  // The components whole so far, in run order: a component that did not arrive whole stops
  // the count, and the run then has no record.
  const std::size_t whole = recorder_.CompleteComponents();
  while (exports_ != nullptr && handedOn_ < whole) exports_->ComponentComplete(handedOn_++);
  if (summing_.valid()) return;
  // The grids are looked up here, on the calling thread, while no component is being added:
  // the record's list of them never moves (the recorder reserves it), so they stay put.
  const FieldComponentGrid *ex = nullptr, *ey = nullptr, *hx = nullptr, *hy = nullptr;
  std::vector<std::size_t> summed;
  for (std::size_t k = 0; k < whole; ++k) {
    const FieldComponentGrid& grid = record_.components[k];
    const FieldComponentGrid** slot = grid.component == Component::EX   ? &ex
                                      : grid.component == Component::EY ? &ey
                                      : grid.component == Component::HX ? &hx
                                      : grid.component == Component::HY ? &hy
                                                                        : nullptr;
    if (slot == nullptr) continue;
    *slot = &grid;
    summed.push_back(k);
  }
  if (ex == nullptr || ey == nullptr || hx == nullptr || hy == nullptr) return;
  summing_ = StartApart([this, ex, ey, hx, hy, summed, cell = record_.CellMm()] {
    power_ = tavora::UnitPower(*ex, *ey, *hx, *hy, cell);
    if (exports_ != nullptr) {
      for (const std::size_t k : summed) exports_->ComponentUsed(k);
    }
    return true;
  });
}

std::vector<int> RecordFollower::UsersOf(std::span<const Component> components) {
  std::vector<int> users;
  for (const Component c : components) {
    users.push_back(c == Component::EX || c == Component::EY || c == Component::HX || c == Component::HY ? 1 : 0);
  }
  return users;
}

double RecordFollower::UnitPower() {
  if (!summing_.valid()) return tavora::UnitPower(record_);
  summing_.get();
  return power_;
}

}  // namespace tavora
