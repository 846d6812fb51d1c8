/*
 * Changes one environment variable on construction and puts back its earlier value, or its
 * absence, on destruction, through the two thin wrappers at the end.
 */
#include "selftests/support/scoped_env.hpp"

#include <utility>

#include "platform/environment.hpp"

namespace test_support {

// old_ reads name_, not the moved-from name, so name_ must stay declared before it.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(platform::environment_variable(name_)) {
  if (value) {
    set_env(name_, *value);
  } else {
    unset_env(name_);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    set_env(name_, *old_);
  } else {
    unset_env(name_);
  }
}

void set_env(const std::string& name, const std::string& value) {
  platform::set_environment_variable(name, value);
}

void unset_env(const std::string& name) {
  platform::unset_environment_variable(name);
}

}  // namespace test_support
