// The table of registered tests, fixed before the entry runs.
#pragma once

#include <vector>

#include "runner/records.hpp"

namespace runner {

// Every registered test, sorted by name in byte order.
const std::vector<TestDescriptor>& registry();
// The same table, handed over whole: the process entry owns it from then on,
// and the registry is empty afterwards.
std::vector<TestDescriptor> take_registry();

// Adds a descriptor (used by the registration macros and by tests of the
// runner itself). Must not be called once registry() has been read.
void register_test(TestDescriptor desc);

namespace detail {

// A registration made at run time rather than by a macro (the runner's own
// tests build them by hand): it keeps its data and enrols it at once. It
// must outlive the reading of the registry.
struct Registrar {
  Registrar(const char* name, TestFunction test, const Attributes& attributes,
            const NamePlace& place, const Suite* suite = nullptr);
  Registrar(const char* name, BenchFunction bench, const Attributes& attributes,
            const NamePlace& place, const Suite* suite = nullptr);
  Registrar(const char* name, const TableRows* rows, const Attributes& attributes,
            const NamePlace& place, const Suite* suite = nullptr);
  Registrar(const Registrar&) = delete;
  Registrar& operator=(const Registrar&) = delete;

  Registration registration;
};

}  // namespace detail

}  // namespace runner
