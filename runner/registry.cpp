#include "runner/registry.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "runner/source_path.hpp"

namespace runner {
namespace {

std::vector<TestDescriptor>& table() {
  static std::vector<TestDescriptor> tests;
  return tests;
}

bool& sorted() {
  static bool done = false;
  return done;
}

using detail::NamePlace;

// "outer::inner::" for a test in suite inner inside suite outer; empty at
// the root.
std::string suite_prefix(const detail::Suite* suite) {
  if (suite == nullptr || suite->name == nullptr)
    return {};
  return suite_prefix(suite->parent) + suite->name + "::";
}

TestDescriptor describe(const detail::Registration& r) {
  const Attributes& a = r.attributes;
  const NamePlace& place = r.place;
  TestDescriptor d;
  d.name = suite_prefix(r.suite) + r.name;
  d.source_path = with_native_separators(place.invocation.file);
  // The name is the macro's last argument, directly before the closing
  // parenthesis, so its columns follow from either end of the invocation.
  const std::size_t length = std::strlen(r.name);
  const std::size_t column = place.invocation.column;
  d.start_line = d.end_line = place.invocation.line;
  if (place.marks_end) {
    d.start_col = column > length ? column - length : 1;
  } else {
    d.start_col = column + place.prefix_length + (std::strlen(place.arguments) - length);
  }
  d.end_col = d.start_col + length;
  d.ignore = a.ignore;
  if (a.ignore_message)
    d.ignore_message = a.ignore_message;
  if (a.expected_failure == ExpectedFailureKind::Yes)
    d.expected_failure = ExpectedFailure::yes();
  if (a.expected_failure == ExpectedFailureKind::YesWithMessage)
    d.expected_failure = ExpectedFailure::with_message(a.expected_substring);
  d.test_kind = a.kind;
  return d;
}

TestBody body_of(const detail::Registration& r) {
  if (r.test != nullptr) {
    return PlainTest{[test = r.test]() -> TestResult {
      test();
      return std::nullopt;
    }};
  }
  return Benchmark{[bench = r.bench](Bencher& b) -> TestResult {
    bench(b);
    return std::nullopt;
  }};
}

// One descriptor per row of a table test, named after the test and the
// row's label (or its index), all at the test's own place.
void add_rows(const detail::Registration& r, std::vector<TestDescriptor>& tests) {
  const TestDescriptor test = describe(r);
  const void* rows = r.rows->rows();
  const std::size_t count = r.rows->count(rows);
  for (std::size_t row = 0; row < count; ++row) {
    const Text label = r.rows->label(rows, row);
    tests.push_back(test);
    tests.back().name += "::";
    tests.back().name +=
        label.data != nullptr ? std::string(label.data, label.size) : std::to_string(row);
    tests.back().table_row = row;
    tests.back().body = PlainTest{[run = r.rows->run, row]() -> TestResult {
      run(row);
      return std::nullopt;
    }};
  }
}

// By name in byte order (as std::string compares), registration order kept
// among equal names; descriptors registered directly count as registered
// first. Positions are sorted, so each descriptor moves once.
std::vector<TestDescriptor> sorted_by_name(std::vector<TestDescriptor> tests) {
  std::vector<std::size_t> order(tests.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return tests[a].name < tests[b].name; });
  std::vector<TestDescriptor> result;
  result.reserve(tests.size());
  for (const std::size_t i : order)
    result.push_back(std::move(tests[i]));
  return result;
}

// The last registration enrolled. Constant-initialised, so it is null before
// any test file's initialiser runs, whatever the order of initialisation.
constinit const detail::Registration* last_registration = nullptr;

// The registrations in the order they were enrolled.
std::vector<const detail::Registration*> registrations_in_order() {
  std::vector<const detail::Registration*> chain;
  for (const detail::Registration* r = last_registration; r != nullptr; r = r->previous)
    chain.push_back(r);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace

const std::vector<TestDescriptor>& registry() {
  if (!sorted()) {
    std::vector<TestDescriptor>& tests = table();
    const std::vector<const detail::Registration*> registrations = registrations_in_order();
    tests.reserve(tests.size() + registrations.size());
    for (const detail::Registration* r : registrations) {
      if (r->rows != nullptr) {
        add_rows(*r, tests);
      } else {
        tests.push_back(describe(*r));
        tests.back().body = body_of(*r);
      }
    }
    last_registration = nullptr;
    tests = sorted_by_name(std::move(tests));
    sorted() = true;
  }
  return table();
}

std::vector<TestDescriptor> take_registry() {
  registry();
  return std::move(table());
}

void register_test(TestDescriptor desc) {
  table().push_back(std::move(desc));
  sorted() = false;
}

namespace detail {

bool enrol(Registration& registration) {
  registration.previous = last_registration;
  last_registration = &registration;
  sorted() = false;
  return true;
}

Registrar::Registrar(const char* name, TestFunction test, const Attributes& attributes,
                     const NamePlace& place, const Suite* suite)
    : registration{name, test, nullptr, nullptr, attributes, place, suite} {
  enrol(registration);
}

Registrar::Registrar(const char* name, BenchFunction bench, const Attributes& attributes,
                     const NamePlace& place, const Suite* suite)
    : registration{name, nullptr, bench, nullptr, attributes, place, suite} {
  enrol(registration);
}

Registrar::Registrar(const char* name, const TableRows* rows, const Attributes& attributes,
                     const NamePlace& place, const Suite* suite)
    : registration{name, nullptr, nullptr, rows, attributes, place, suite} {
  enrol(registration);
}

}  // namespace detail
}  // namespace runner
