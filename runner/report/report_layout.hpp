// How a run's report lays its lines out: what every format's run report is
// made with (each takes what it uses).
#pragma once

#include <cstddef>
#include <optional>

#include "runner/timing.hpp"

namespace runner {

// How a run's report lays its lines out.
struct ReportLayout {
  bool use_color = false;
  std::optional<TimeOptions> time_options = std::nullopt;
  std::size_t max_name_len = 0;  // the widest benchmark name
  bool is_multithreaded = false;
  bool show_output = false;  // the output of passed tests too
};

}  // namespace runner
