/*
 * The signal handler only stores 1 in a sig_atomic_t, a type that a handler may write, and the
 * polling loop reads it; nothing clears it, so one request stays visible.
 */
#include <signal.h>

#include <csignal>
#include <initializer_list>

#include "platform/stop_request.hpp"

namespace platform {
namespace {

volatile std::sig_atomic_t g_stop_requested = 0;

extern "C" void note_stop_request(int) {
  g_stop_requested = 1;
}

}  // namespace

void catch_stop_requests() {
  struct sigaction action {};
  action.sa_handler = note_stop_request;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal_number, &action, nullptr);
}

bool stop_requested() {
  return g_stop_requested != 0;
}

}  // namespace platform
