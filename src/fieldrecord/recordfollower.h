#pragma once
// Work on a run's record while the run goes on, so that little of it is left for the run's
// end: each component's exports go out as soon as the component is whole in the record, and
// the unit power is summed as soon as the four components it needs are (EX, EY, HX and HY
// come before HZ in a TE run).

#include <cstddef>
#include <future>
#include <span>
#include <vector>

#include "fieldmap/fieldmap.h"
#include "fieldrecord/fieldrecord.h"

namespace tavora {

class ExportWriter;

class RecordFollower : public FieldRunObserver {
 public:
  // Passes every report on to the recorder, which fills record; exports may be null.
  RecordFollower(FieldRunRecorder& recorder, const FieldRunRecord& record, ExportWriter* exports);
  ~RecordFollower() override;  // waits for the sum under way
  RecordFollower(const RecordFollower&) = delete;
  RecordFollower& operator=(const RecordFollower&) = delete;

  void GeneratorStarted(const GeneratorSpec& g) override { recorder_.GeneratorStarted(g); }
  void ColumnDone(const GeneratorSpec& g, double percent) override { recorder_.ColumnDone(g, percent); }
  void GeneratorFinished(const GeneratorSpec& g) override;
  bool WantsValues() const override { return recorder_.WantsValues(); }
  void ColumnValues(const GeneratorSpec& g, int column, std::span<const float> pairs) override {
    recorder_.ColumnValues(g, column, pairs);
  }
  float* ValuesDestination(const GeneratorSpec& g) override { return recorder_.ValuesDestination(g); }

  // Once the recorder is complete: UnitPower of the record, waited for if still being summed.
  double UnitPower();
  // How many uses of each of a run's components the follower makes beside the exports (the
  // unit-power sum's), for ExportWriter::FreeComponentsAfterUse; it tells the exports when
  // each is done.
  static std::vector<int> UsersOf(std::span<const Component> components);

 private:
  FieldRunRecorder& recorder_;
  const FieldRunRecord& record_;
  ExportWriter* exports_;
  std::size_t handedOn_ = 0;  // components handed to the exports
  std::future<bool> summing_;
  double power_ = 0;
};

}  // namespace tavora
