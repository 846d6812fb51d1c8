/*
 * Passes each event of a run or a listing to the sinks in the order they were added. The first
 * error is returned at once, so the sinks after the failing one do not see that event. Both
 * classes share one helper, except for run_finished, which has verdicts to combine.
 */
#include "runner/report/sink_list.hpp"

#include <utility>

namespace runner {
namespace {

// Hands `event` to each sink through `call`; the first error ends it.
template <class Sinks, class Call, class Event>
IoStatus to_each(const Sinks& sinks, Call call, const Event& event) {
  for (const auto& sink : sinks) {
    // `sink` is a unique_ptr in one list and a raw pointer in the other; `*sink` suits both, and
    // the call through the member pointer is still virtual.
    if (IoStatus error = ((*sink).*call)(event))
      return error;
  }
  return {};
}

}  // namespace

IoStatus RunSinks::run_started(const RunStarted& event) {
  return to_each(sinks_, &ReportSink::run_started, event);
}

IoStatus RunSinks::test_started(const TestStarted& event) {
  return to_each(sinks_, &ReportSink::test_started, event);
}

IoStatus RunSinks::test_running_long(const TestRunningLong& event) {
  return to_each(sinks_, &ReportSink::test_running_long, event);
}

IoStatus RunSinks::test_finished(const TestFinished& event) {
  return to_each(sinks_, &ReportSink::test_finished, event);
}

RunVerdict RunSinks::run_finished(const RunFinished& event) {
  // Starting from true makes an empty list succeed, and one sink that reports failure is enough to
  // make the result false.
  RunVerdict verdict{{}, true};
  for (const auto& sink : sinks_) {
    const RunVerdict own = sink->run_finished(event);
    if (own.error)
      return own;
    verdict.succeeded = verdict.succeeded && own.succeeded;
  }
  return verdict;
}

void ListingSinks::add(std::unique_ptr<ListingSink> sink) {
  // The raw pointer has to be taken before the move, which leaves `sink` null. sinks_ gives the
  // call order for kept and borrowed sinks alike, while owned_ just keeps objects alive.
  sinks_.push_back(sink.get());
  owned_.push_back(std::move(sink));
}

IoStatus ListingSinks::discovery_started(const DiscoveryStarted& event) {
  return to_each(sinks_, &ListingSink::discovery_started, event);
}

IoStatus ListingSinks::test_discovered(const TestDiscovered& event) {
  return to_each(sinks_, &ListingSink::test_discovered, event);
}

IoStatus ListingSinks::discovery_finished(const DiscoveryFinished& event) {
  return to_each(sinks_, &ListingSink::discovery_finished, event);
}

}  // namespace runner
