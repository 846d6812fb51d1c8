// The start every command shares: where vesk's state lives, and its store
// opened.
#pragma once

#include <optional>

#include "vesk/error.hpp"
#include "vesk/paths.hpp"
#include "vesk/store.hpp"

namespace vesk {

struct State {
  StatePaths paths;
  // None only when opened ExistingOnly and there is no database yet, that
  // is, when nothing was ever sent or listened for.
  std::optional<Store> store;
};

// CreateIfMissing makes the state directory (not its parent) and the
// database when they are absent (commands that write); ExistingOnly never
// creates anything (commands that only read or ask), and takes only a
// missing database for "nothing stored yet": any other trouble reaching it
// is an error.
Result<State> open_state(Store::OpenMode mode);

}  // namespace vesk
