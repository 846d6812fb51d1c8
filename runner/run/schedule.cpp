/*
 * Turns a start index into a numbered test, and a result's number back into its test and run. The
 * schedule refers to the prepared run's lists instead of owning them, so that run must outlive it.
 */
#include "runner/run/schedule.hpp"

#include <string>

namespace runner {

TestSchedule::TestSchedule(PreparedRun& run, const std::optional<Repeat>& repeat)
    : tests_(run.tests),
      instances_(run.instances),
      count_(repeat ? repeat->count : 1),
      repeated_(repeat.has_value()),
      first_number_(run.selected.size()) {}

NumberedTest TestSchedule::at(std::size_t index) {
  if (!repeated_)
    return tests_[index];
  // Only the next new index appends; a lower one reuses its stored descriptor, and skipping ahead
  // would read past the deque's end.
  if (index == instances_.size()) {
    const NumberedTest& test = tests_[index % tests_.size()];
    TestDescriptor instance = *test.desc;
    instance.name += "#" + std::to_string(index / tests_.size() + 1);
    instances_.push_back(std::move(instance));
  }
  // With 3 tests among 5 selected entries, index 7 is test 1's run `#3`, numbered 12.
  return NumberedTest{first_number_ + index, &instances_[index]};
}

std::optional<TestSchedule::Instance> TestSchedule::instance_of(std::size_t test_number) const {
  if (!repeated_ || test_number < first_number_)
    return std::nullopt;
  const std::size_t index = test_number - first_number_;
  return Instance{index % tests_.size(), index / tests_.size() + 1};
}

std::vector<RepeatTally> TestSchedule::empty_tallies() const {
  std::vector<RepeatTally> tallies;
  if (!repeated_)
    return tallies;
  tallies.reserve(tests_.size());
  for (const NumberedTest& test : tests_)
    tallies.push_back(RepeatTally{test.desc, 0, 0, 0});
  return tallies;
}

}  // namespace runner
