// Settings records for tests, made from a map instead of the process
// environment, and the stack setting applied for a scope.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "runner/run/threads.hpp"
#include "runner/settings.hpp"

namespace test_support {

inline runner::Settings fake_settings(const std::map<std::string, std::string>& values) {
  return runner::Settings::from_lookup([&values](std::string_view name) {
    const auto found = values.find(std::string(name));
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
  });
}

// The stack setting `value` while the object lives; no setting after.
class ScopedStackSetting {
 public:
  explicit ScopedStackSetting(const std::string& value) {
    runner::apply_stack_setting(fake_settings({{runner::kMinStackSetting, value}}));
  }
  ~ScopedStackSetting() { runner::apply_stack_setting(runner::Settings()); }
  ScopedStackSetting(const ScopedStackSetting&) = delete;
  ScopedStackSetting& operator=(const ScopedStackSetting&) = delete;
};

}  // namespace test_support
