// Capability strings expanded without a capability library, as Windows
// builds do it (the mintty description there), checked against the
// library's expansion where there is one.
#include "runner/report/capability_expansion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminfo.hpp"

namespace {

using runner::terminfo::expand_simple_capability;

struct Case {
  std::string capability;
  int parameter;
  std::string expanded;
};

const std::vector<Case> kCases = {
    {"\x1b[3%p1%dm", 1, "\x1b[31m"},
    {"\x1b[0m", 0, "\x1b[0m"},
    {"%%%p1%d", 42, "%42"},
    {"\x1b[%p1%{8}%+%dm", 2, "\x1b[10m"},
    {"%p1%{3}%*%{2}%/%{5}%m%d", 7, "0"},  // (7 * 3 / 2) mod 5 = 10 mod 5
    {"%p1%'0'%+%c", 7, "7"},
    {"%i%p1%d", 0, "1"},
    {"%p2%d", 5, "0"},  // further parameters are 0
};

TEST(CapabilityExpansion, ExpandsTheParameterLanguageOfColors) {
  for (const Case& c : kCases)
    EXPECT_EQ(expand_simple_capability(c.capability, c.parameter), c.expanded) << c.capability;
}

TEST(CapabilityExpansion, RefusesWhatItDoesNotKnow) {
  for (const char* capability :
       {"%?%p1%{8}%<%t3%p1%d%e9%;", "%d", "%", "%p", "%{12", "%p1%{0}%/%d"}) {
    EXPECT_EQ(expand_simple_capability(capability, 1), std::nullopt) << capability;
  }
}

#if !defined(_WIN32)
TEST(CapabilityExpansion, AgreesWithTheCapabilityLibrary) {
  for (const Case& c : kCases) {
    EXPECT_EQ(expand_simple_capability(c.capability, c.parameter),
              platform::terminfo::expand(c.capability, c.parameter))
        << c.capability;
  }
}
#endif

}  // namespace
