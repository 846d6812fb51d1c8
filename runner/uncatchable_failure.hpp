// The process-wide wrapper for failures that cannot be caught: an
// exception that escapes every handler, or std::terminate called outright.
#pragma once

namespace runner {

// Installs the wrapper as the terminate handler. It writes what the test
// wrote so far, then the failure report, then aborts (so that the crash
// reporter names the test). Installing it twice changes nothing.
void install_failure_report_wrapper();
// Puts the handler from before the install back.
void remove_failure_report_wrapper();

}  // namespace runner
