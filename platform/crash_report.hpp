#pragma once
// Naming what was running when the process dies of a crash.
//
// A test that crashes the process (a fatal signal on POSIX, an unhandled
// structured exception or a fatal C runtime signal on Windows) leaves no
// report of its own, and with tests running in parallel nobody could tell
// which one it was. The crash reporter keeps the names of the tests under
// way in a fixed table that a signal handler can read without allocating,
// and on a crash writes one line per name to standard error:
//
//   error: test NAME crashed: SIGSEGV (segmentation fault)
//
// then lets the process die as it would have without it, so the exit status
// a shell or CI sees does not change.

namespace platform {

// Installs the handlers. Call once, early, from the process entry; later
// calls do nothing. The calling thread gets a crash stack of its own for
// good (see below) unless it has one already.
void install_crash_reporter();

// A thread that overflows its stack leaves no room on it for the crash
// handler. Threads that run tests therefore hand the handler a stack of its
// own for as long as a CrashStack lives (the first local of the thread's
// outermost function). The stacks come from a fixed pool, as large as a
// sanitizer's own, since a sanitizer's crash report then runs on one too;
// whatever stack the thread had before comes back when the CrashStack goes.
// When the pool is used up, a thread goes without. Windows keeps room below
// the guard page itself and needs none.
class CrashStack {
 public:
  CrashStack() noexcept;
  ~CrashStack();
  CrashStack(const CrashStack&) = delete;
  CrashStack& operator=(const CrashStack&) = delete;

 private:
  // The stack's place in the pool, or -1 (none taken).
  int slot_ = -1;
};

// Marks NAME as running on this thread for as long as the mark lives. NAME
// must outlive the mark (registered test names live as long as the
// process). When more names run at once than the table holds, the extra
// ones go unnamed.
class RunningMark {
 public:
  explicit RunningMark(const char* name) noexcept;
  ~RunningMark();
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;

 private:
  int slot_;
};

}  // namespace platform
