// The calling thread's stack of runner::Context objects and the lines they
// add to failure reports.
#include <string>
#include <vector>

#include "runner/context_lines.hpp"
#include "runner/value_text.hpp"

namespace runner {
namespace {

// The innermost live context of this thread; each frame points outwards.
thread_local const detail::ContextFrame* t_innermost = nullptr;

}  // namespace

namespace detail {

void push_context(ContextFrame& frame) {
  frame.outer = t_innermost;
  t_innermost = &frame;
}

void pop_context(const ContextFrame& frame) {
  // Contexts are scoped objects, so they end in the reverse order of their
  // start; the frame being popped is the innermost one.
  t_innermost = frame.outer;
}

}  // namespace detail

std::string current_context_lines() {
  if (t_innermost == nullptr)
    return {};
  std::vector<const detail::ContextFrame*> frames;
  for (const detail::ContextFrame* f = t_innermost; f != nullptr; f = f->outer)
    frames.push_back(f);
  std::string lines;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    lines += "context: ";
    // A context whose text cannot be built must not replace the failure
    // being reported.
    try {
      detail::PrintSink sink{&lines, nullptr, 0, {}};
      ValuePrinter out = detail::ValuePrinterAccess::over(sink);
      (*it)->write(**it, out);
    } catch (...) {
      lines += "<the context's text could not be built>";
    }
    lines += '\n';
  }
  return lines;
}

}  // namespace runner
