// Environment settings for the tests, the same on every system.
#pragma once

#include <optional>
#include <string>

namespace test_support {

// Sets an environment variable (or removes it, with no value) for one
// scope, and gives it its earlier state back at the end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Sets or removes an environment variable for good.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

}  // namespace test_support
