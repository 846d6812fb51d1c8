// Loaded into vesk with LD_PRELOAD: every request to put a file on the disk
// (fsync, fdatasync, msync, sync_file_range, syncfs, sync) is counted, and
// made slow when SYNC_SHIM_DELAY_MS is set, as on a slow or busy disk. When
// SYNC_SHIM_REPORT names a file, each rename onto a file called info.json
// appends to it the number of syncs made before it, one number a line.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<long> g_syncs{0};

void slow_down() {
  ++g_syncs;
  static const long delay_ms = [] {
    const char* text = std::getenv("SYNC_SHIM_DELAY_MS");
    return text != nullptr ? std::atol(text) : 0L;
  }();
  if (delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool ends_with_info_json(const char* path) {
  const std::size_t length = std::strlen(path);
  constexpr std::size_t kName = sizeof("/info.json") - 1;
  return length >= kName && std::strcmp(path + length - kName, "/info.json") == 0;
}

void report_rename(const char* target) {
  const char* report = std::getenv("SYNC_SHIM_REPORT");
  if (report == nullptr || !ends_with_info_json(target))
    return;
  const std::string line = std::to_string(g_syncs.load()) + "\n";
  const int fd = ::open(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

extern "C" {

int fsync(int fd) {
  slow_down();
  return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  slow_down();
  return next<int (*)(int)>("fdatasync")(fd);
}

int msync(void* address, size_t length, int flags) {
  if ((flags & MS_SYNC) != 0)
    slow_down();
  return next<int (*)(void*, size_t, int)>("msync")(address, length, flags);
}

int sync_file_range(int fd, off64_t offset, off64_t bytes, unsigned int flags) {
  slow_down();
  return next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range")(fd, offset, bytes,
                                                                               flags);
}

int syncfs(int fd) {
  slow_down();
  return next<int (*)(int)>("syncfs")(fd);
}

void sync() {
  slow_down();
  next<void (*)()>("sync")();
}

int rename(const char* from, const char* to) {
  const int result = next<int (*)(const char*, const char*)>("rename")(from, to);
  if (result == 0)
    report_rename(to);
  return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  const int result =
      next<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
  if (result == 0)
    report_rename(to);
  return result;
}

}  // extern "C"
