/*
 * Checks that swapping two tl::expected objects exchanges both their contents and their value or
 * error state. One template runs the state combinations for types with differing move guarantees,
 * and a last test arms a throwing move to check that the operands keep their contents.
 */
#include <string>

#include "runner/runner.hpp"
#include <tl/expected.hpp>

struct no_throw {
  no_throw(std::string i) : i(i) {}
  std::string i;
};
struct canthrow_move {
  canthrow_move(std::string i) : i(i) {}
  canthrow_move(canthrow_move const &) = default;
  // Declared as possibly throwing though it only copies the string, which steers swap away from
  // relying on a nothrow move of this type.
  canthrow_move(canthrow_move &&other) noexcept(false) : i(other.i) {}
  canthrow_move &operator=(canthrow_move &&) = default;
  std::string i;
};

// Arms the move constructor of willthrow_move; it stays off while operands are being built.
bool should_throw = false;

#ifdef TL_EXPECTED_EXCEPTIONS_ENABLED
struct willthrow_move {
  willthrow_move(std::string i) : i(i) {}
  willthrow_move(willthrow_move const &) = default;
  willthrow_move(willthrow_move &&other) : i(other.i) {
    if (should_throw)
      throw 0;
  }
  willthrow_move &operator=(willthrow_move &&) = default;
  std::string i;
};
#endif // TL_EXPECTED_EXCEPTIONS_ENABLED

static_assert(tl::detail::is_swappable<no_throw>::value, "");

// Runs value/value, value/error, error/value and error/error, first through the free swap, then
// through the member. Operands are reassigned before each later round because the previous swap
// exchanged them. In a mixed round the states cross over: a holding s1 and b failing with s2 end
// as a failing with s2 and b holding s1.
template <class T1, class T2> void swap_test() {
  std::string s1 = "abcdefghijklmnopqrstuvwxyz";
  std::string s2 = "zyxwvutsrqponmlkjihgfedcba";

  tl::expected<T1, T2> a{s1};
  tl::expected<T1, T2> b{s2};
  swap(a, b);
  RUNNER_ASSERT(a->i == s2);
  RUNNER_ASSERT(b->i == s1);

  a = s1;
  b = tl::unexpected<T2>(s2);
  swap(a, b);
  RUNNER_ASSERT(a.error().i == s2);
  RUNNER_ASSERT(b->i == s1);

  a = tl::unexpected<T2>(s1);
  b = s2;
  swap(a, b);
  RUNNER_ASSERT(a->i == s2);
  RUNNER_ASSERT(b.error().i == s1);

  a = tl::unexpected<T2>(s1);
  b = tl::unexpected<T2>(s2);
  swap(a, b);
  RUNNER_ASSERT(a.error().i == s2);
  RUNNER_ASSERT(b.error().i == s1);

  a = s1;
  b = s2;
  a.swap(b);
  RUNNER_ASSERT(a->i == s2);
  RUNNER_ASSERT(b->i == s1);

  a = s1;
  b = tl::unexpected<T2>(s2);
  a.swap(b);
  RUNNER_ASSERT(a.error().i == s2);
  RUNNER_ASSERT(b->i == s1);

  a = tl::unexpected<T2>(s1);
  b = s2;
  a.swap(b);
  RUNNER_ASSERT(a->i == s2);
  RUNNER_ASSERT(b.error().i == s1);

  a = tl::unexpected<T2>(s1);
  b = tl::unexpected<T2>(s2);
  a.swap(b);
  RUNNER_ASSERT(a.error().i == s2);
  RUNNER_ASSERT(b.error().i == s1);
}

#ifdef TL_EXPECTED_EXCEPTIONS_ENABLED
RUNNER_TEST(swap) {

  swap_test<no_throw, no_throw>();
  // Mixed swaps need at least one side with a nothrow move, so two canthrow_move arguments are not
  // combined.
  swap_test<no_throw, canthrow_move>();
  swap_test<canthrow_move, no_throw>();

  std::string s1 = "abcdefghijklmnopqrstuvwxyz";
  std::string s2 = "zyxwvutsrqponmlkjihgfedcbaxxx";
  tl::expected<no_throw, willthrow_move> a{s1};
  tl::expected<no_throw, willthrow_move> b{tl::unexpect, s2};
  should_throw = 1;

  #ifdef _MSC_VER
  //this seems to break catch on GCC and Clang
  runner::assert_throws<int>([&] { swap(a, b); });
  #endif

  // Where the throwing swap is compiled in, this shows it restored both operands; elsewhere they
  // were never swapped.
  RUNNER_ASSERT(a->i == s1);
  RUNNER_ASSERT(b.error().i == s2);
}
#endif // TL_EXPECTED_EXCEPTIONS_ENABLED
