// Building the report for a run or a listing.
#pragma once

#include <memory>

#include "runner/options.hpp"
#include "runner/records.hpp"

namespace runner {

std::unique_ptr<ReportSink> make_run_report(const RunnerOptions& options, std::size_t max_name_len,
                                            bool is_multithreaded);
std::unique_ptr<ListingSink> make_listing_report(const RunnerOptions& options);

}  // namespace runner
