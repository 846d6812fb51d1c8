#pragma once

#include <string>

namespace vesk {

// A fresh random session id in the usual 8-4-4-4-12 hexadecimal form.
std::string new_session_id();

}  // namespace vesk
