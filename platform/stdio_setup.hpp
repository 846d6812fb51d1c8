// The process-wide set-up of the standard streams, done once.
#pragma once

namespace platform {

// Makes sure the three standard streams are open (on the null device when
// they were closed at start), that they pass bytes through unchanged (no
// line-end translation), and that writing to a closed pipe, or past the
// file-size limit of the process (`ulimit -f`), is an error value instead
// of a signal that ends the process. Runs once, the first time it is
// called: the platform layer calls it during static initialisation and
// again from spawn (and, on POSIX, PipeWriter::write_all) in case they run
// before that; program entries call it first thing. Safe to call from
// anywhere.
void prepare_standard_streams();

}  // namespace platform
