#include "runner/registry.hpp"

#include <algorithm>
#include <cstring>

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

TestKind to_kind(Kind kind) {
  switch (kind) {
    case Kind::Unit: return TestKind::Unit;
    case Kind::Integration: return TestKind::Integration;
    case Kind::DocTest: return TestKind::DocTest;
    case Kind::Unknown: break;
  }
  return TestKind::Unknown;
}

using detail::NamePlace;
using detail::kLocationMarksInvocationEnd;

TestDescriptor describe(const char* name, const Attributes& a, const NamePlace& place) {
  TestDescriptor d;
  d.name = name;
  d.source_path = place.invocation.file;
  // The name is the macro's last argument, directly before the closing
  // parenthesis, so its columns follow from either end of the invocation.
  const std::size_t length = std::strlen(name);
  const std::size_t column = place.invocation.column;
  d.start_line = d.end_line = place.invocation.line;
  if (kLocationMarksInvocationEnd) {
    d.start_col = column > length ? column - length : 1;
  } else {
    d.start_col = column + place.prefix_length + (std::strlen(place.arguments) - length);
  }
  d.end_col = d.start_col + length;
  d.ignore = a.ignore;
  if (a.ignore_message) d.ignore_message = a.ignore_message;
  if (a.expected_failure == 1) d.expected_failure = ExpectedFailure::yes();
  if (a.expected_failure == 2) d.expected_failure = ExpectedFailure::with_message(a.expected_substring);
  d.test_kind = to_kind(a.kind);
  return d;
}

}  // namespace

const std::vector<TestDescriptor>& registry() {
  if (!sorted()) {
    std::stable_sort(table().begin(), table().end(),
                     [](const TestDescriptor& a, const TestDescriptor& b) { return a.name < b.name; });
    sorted() = true;
  }
  return table();
}

void register_test(TestDescriptor desc) { table().push_back(std::move(desc)); sorted() = false; }

namespace detail {

Registrar::Registrar(const char* name, TestFunction test, const Attributes& attributes,
                     const NamePlace& place) {
  TestDescriptor d = describe(name, attributes, place);
  d.body = PlainTest{[test]() -> TestResult {
    test();
    return std::nullopt;
  }};
  register_test(std::move(d));
}

Registrar::Registrar(const char* name, BenchFunction bench, const Attributes& attributes,
                     const NamePlace& place) {
  TestDescriptor d = describe(name, attributes, place);
  d.body = Benchmark{[bench](Bencher& b) -> TestResult {
    bench(b);
    return std::nullopt;
  }};
  register_test(std::move(d));
}

}  // namespace detail
}  // namespace runner
