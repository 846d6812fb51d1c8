// Whether anyone still reads what this process writes on standard output.
#pragma once

namespace platform {

// True when standard output is a pipe (or socket, or terminal) whose reading
// end has been closed, so that nothing written there can arrive any more.
// Asks without writing anything. False for files and the null device, and
// whenever the system cannot tell.
bool standard_output_reader_gone();

}  // namespace platform
