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

TestDescriptor describe(const char* name, const Attributes& a, const SourceLocation& name_end) {
  TestDescriptor d;
  d.name = name;
  d.source_path = name_end.file;
  // The macro's invocation ends at the parenthesis right after the name.
  const std::size_t length = std::strlen(name);
  d.start_line = d.end_line = name_end.line;
  d.end_col = name_end.column;
  d.start_col = name_end.column > length ? name_end.column - length : 1;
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
                     SourceLocation name_end) {
  TestDescriptor d = describe(name, attributes, name_end);
  d.body = PlainTest{[test]() -> TestResult {
    test();
    return std::nullopt;
  }};
  register_test(std::move(d));
}

Registrar::Registrar(const char* name, BenchFunction bench, const Attributes& attributes,
                     SourceLocation name_end) {
  TestDescriptor d = describe(name, attributes, name_end);
  d.body = Benchmark{[bench](Bencher& b) -> TestResult {
    bench(b);
    return std::nullopt;
  }};
  register_test(std::move(d));
}

}  // namespace detail
}  // namespace runner
