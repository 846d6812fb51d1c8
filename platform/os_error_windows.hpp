// Windows system errors as platform errors. Included by Windows
// implementation files only.
#pragma once

#include "platform/os_error.hpp"

namespace platform {

// A Win32 error number (GetLastError) with the system's own wording.
OsError os_error_from_windows(unsigned long code);

// The system's wording of a Win32 error number, without the number, the
// line end or the final period.
std::string windows_error_text(unsigned long code);

}  // namespace platform
