// The system's requests that the process end (a termination signal, Ctrl+C,
// Ctrl+Break, the console closing), turned into a flag that a long-running
// loop looks at, so that it can end cleanly instead of dying on the spot.
#pragma once

namespace platform {

// From now on such a request sets the flag instead of ending the process:
// SIGTERM, SIGINT and SIGHUP on POSIX systems; Ctrl+C, Ctrl+Break and the
// closing of the console (or logoff, shutdown) on Windows. When the console
// closes, Windows ends the process a few seconds after asking, whatever it
// is doing; the loop should notice the flag well within that.
void catch_stop_requests();

// True once a stop request arrived after catch_stop_requests().
bool stop_requested();

}  // namespace platform
