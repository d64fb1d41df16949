#include "fieldrecord/recordfollower.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/atonce.h"
#include "fieldrecord/exports.h"
#include "fieldrecord/unitpower.h"

namespace tavora {
namespace {

// The components the unit power is summed from, in UnitPower's order of arguments.
constexpr Component kSummed[] = {Component::EX, Component::EY, Component::HX, Component::HY};

}  // namespace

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
  const FieldComponentGrid* grids[std::size(kSummed)] = {};
  std::vector<std::size_t> summed;
  for (std::size_t k = 0; k < whole; ++k) {
    const FieldComponentGrid& grid = record_.components[k];
    const auto* at = std::find(std::begin(kSummed), std::end(kSummed), grid.component);
    if (at == std::end(kSummed)) continue;
    grids[at - std::begin(kSummed)] = &grid;
    summed.push_back(k);
  }
  if (summed.size() < std::size(kSummed)) return;
  summing_ = StartApart([this, grids, summed, cell = record_.CellMm()] {
    power_ = tavora::UnitPower(*grids[0], *grids[1], *grids[2], *grids[3], cell);
    if (exports_ != nullptr) {
      for (const std::size_t k : summed) exports_->ComponentUsed(k);
    }
    return true;
  });
}

std::vector<int> RecordFollower::UsersOf(std::span<const Component> components) {
  std::vector<int> users;
  for (const Component c : components) {
    users.push_back(std::find(std::begin(kSummed), std::end(kSummed), c) != std::end(kSummed) ? 1 : 0);
  }
  return users;
}

double RecordFollower::UnitPower() {
  if (!summing_.valid()) return tavora::UnitPower(record_);
  summing_.get();
  return power_;
}

}  // namespace tavora
