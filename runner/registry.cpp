#include "runner/registry.hpp"

#include <algorithm>
#include <cstring>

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

using detail::kLocationMarksInvocationEnd;
using detail::NamePlace;

TestDescriptor describe(const char* name, const Attributes& a, const NamePlace& place) {
  TestDescriptor d;
  d.name = name;
  d.source_path = with_native_separators(place.invocation.file);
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
  if (a.ignore_message)
    d.ignore_message = a.ignore_message;
  if (a.expected_failure == ExpectedFailureKind::Yes)
    d.expected_failure = ExpectedFailure::yes();
  if (a.expected_failure == ExpectedFailureKind::YesWithMessage)
    d.expected_failure = ExpectedFailure::with_message(a.expected_substring);
  d.test_kind = a.kind;
  return d;
}

TestBody body_of(const detail::Registrar& r) {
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

// The last registrar constructed. Constant-initialised, so it is null before
// any registrar's constructor runs, whatever the order of initialisation.
constinit const detail::Registrar* last_registrar = nullptr;

// The registrars in registration order, then sorted by name (in byte order,
// as std::string compares) with registration order kept among equal names.
std::vector<const detail::Registrar*> registrars_by_name() {
  std::vector<const detail::Registrar*> chain;
  for (const detail::Registrar* r = last_registrar; r != nullptr; r = r->previous)
    chain.push_back(r);
  std::reverse(chain.begin(), chain.end());
  std::stable_sort(chain.begin(), chain.end(),
                   [](const detail::Registrar* a, const detail::Registrar* b) {
                     return std::strcmp(a->name, b->name) < 0;
                   });
  return chain;
}

}  // namespace

const std::vector<TestDescriptor>& registry() {
  if (!sorted()) {
    std::vector<TestDescriptor>& tests = table();
    const bool had_descriptors = !tests.empty();
    const std::vector<const detail::Registrar*> registrars = registrars_by_name();
    tests.reserve(tests.size() + registrars.size());
    for (const detail::Registrar* r : registrars) {
      tests.push_back(describe(r->name, r->attributes, r->place));
      tests.back().body = body_of(*r);
    }
    last_registrar = nullptr;
    // Descriptors registered directly come first; only then is a merge
    // needed. Only the runner's own tests register that way, so a plain
    // stable sort will do.
    if (had_descriptors) {
      std::stable_sort(
          tests.begin(), tests.end(),
          [](const TestDescriptor& a, const TestDescriptor& b) { return a.name < b.name; });
    }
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

Registrar::Registrar(const char* name, TestFunction test, const Attributes& attributes,
                     const NamePlace& place)
    : name(name), test(test), attributes(attributes), place(place), previous(last_registrar) {
  last_registrar = this;
  sorted() = false;
}

Registrar::Registrar(const char* name, BenchFunction bench, const Attributes& attributes,
                     const NamePlace& place)
    : name(name), bench(bench), attributes(attributes), place(place), previous(last_registrar) {
  last_registrar = this;
  sorted() = false;
}

}  // namespace detail
}  // namespace runner
