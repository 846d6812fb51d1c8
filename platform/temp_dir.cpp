// Releasing a temporary directory, the same on every system.
#include <utility>

#include "platform/temp_dir.hpp"

namespace platform {

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempDir::~TempDir() {
  remove();
}

void TempDir::remove() {
  if (path_.empty())
    return;
  remove_tree(path_);
  path_.clear();
}

}  // namespace platform
