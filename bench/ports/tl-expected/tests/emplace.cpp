/*
 * Checks that emplace builds the value inside an existing expected from the arguments it is given,
 * whether a value or an error was there before.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>
#include <memory>
#include <vector>
#include <tuple>

namespace {
// The unnamed namespace keeps this struct apart from the global one of the same name in
// constructors.cpp.
struct takes_init_and_variadic {
  std::vector<int> v;
  std::tuple<int, int> t;
  template <class... Args>
  takes_init_and_variadic(std::initializer_list<int> l, Args &&... args)
      : v(l), t(std::forward<Args>(args)...) {}
};
}

RUNNER_TEST(emplace) {
    {
        tl::expected<std::unique_ptr<int>,int> e;
        // The unique_ptr in e takes ownership of the raw pointer, so nothing is deleted here.
        e.emplace(new int{42});
        RUNNER_ASSERT(e);
        RUNNER_ASSERT(**e == 42);
    }

    {
        tl::expected<std::vector<int>,int> e;
        e.emplace({0,1});
        RUNNER_ASSERT(e);
        RUNNER_ASSERT((*e)[0] == 0);
        RUNNER_ASSERT((*e)[1] == 1);
    }

    {
        tl::expected<std::tuple<int,int>,int> e;
        e.emplace(2,3);
        RUNNER_ASSERT(e);
        RUNNER_ASSERT(std::get<0>(*e) == 2);
        RUNNER_ASSERT(std::get<1>(*e) == 3);
    }

    {
        // Starting from an error forces emplace to switch the state as well as build the value.
        tl::expected<takes_init_and_variadic,int> e = tl::make_unexpected(0);
        e.emplace({0,1}, 2, 3);
        RUNNER_ASSERT(e);
        RUNNER_ASSERT(e->v[0] == 0);
        RUNNER_ASSERT(e->v[1] == 1);
        RUNNER_ASSERT(std::get<0>(e->t) == 2);
        RUNNER_ASSERT(std::get<1>(e->t) == 3);
    }
}
