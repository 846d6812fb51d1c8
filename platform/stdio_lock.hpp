// Locks on the process's standard output and standard error streams.
#pragma once

namespace platform {

// Takes the locks of standard error and standard output for the calling
// thread and never gives them back: from then on only this thread can write
// through them (the locks are re-entrant). Used when the process is about
// to end on an uncatchable failure, so the last words are not interleaved.
void lock_standard_streams_forever();

}  // namespace platform
