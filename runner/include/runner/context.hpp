// Context for failure reports: while a runner::Context lives, every failure
// that the runner's assertions, checks and fail functions raise on this
// thread carries its text, built only then. Part of the public header.
//
//   for (std::size_t i = 0; i < rows.size(); ++i) {
//     runner::Context row([&] { return "row " + std::to_string(i); });
//     runner::check_eq(parse(rows[i]), expected[i]);
//   }
#pragma once

#include "runner/runner.hpp"
#include "runner/value_printer.hpp"

namespace runner {
namespace detail {

// One entry of the calling thread's stack of contexts.
struct ContextFrame {
  void (*write)(const ContextFrame& frame, ValuePrinter& out);
  const ContextFrame* outer = nullptr;
};
void push_context(ContextFrame& frame);
void pop_context(const ContextFrame& frame);

}  // namespace detail

// Takes a text (a literal, or a string it keeps a copy of) or a callable
// that returns one; the callable runs only when a failure is reported.
template <class Source>
class Context : private detail::ContextFrame {
 public:
  explicit Context(Source source)
      : detail::ContextFrame{&write_source}, source_(static_cast<Source&&>(source)) {
    detail::push_context(*this);
  }
  ~Context() { detail::pop_context(*this); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

 private:
  static void write_source(const detail::ContextFrame& frame, ValuePrinter& out) {
    const Source& source = static_cast<const Context&>(frame).source_;
    if constexpr (requires { source(); }) {
      const auto& built = source();
      out.text(Text(built));
    } else {
      out.text(Text(source));
    }
  }

  Source source_;
};
template <class Source>
Context(Source) -> Context<Source>;

}  // namespace runner
