// Fixtures: RUNNER_TEST_F(Fixture, [attributes...,] name) { body } runs the
// body as a member function of a type derived from Fixture, made for the
// test on the test's own thread. Part of the public header.
//
//   struct Cache {
//     Cache() { lru.put("k", 1); }   // set-up
//     ~Cache() { lru.clear(); }      // tear-down, also when the body fails
//     Lru lru{2};
//   };
//   RUNNER_TEST_F(Cache, keeps_what_fits) { runner::assert_eq(lru.size(), 1u); }
//
// A failure raised by the body unwinds through the fixture, so its
// destructor runs; a destructor must not raise (use the checks there).
#pragma once

#include "runner/runner.hpp"

#define RUNNER_DETAIL_FIXTURE_TYPE(name) RUNNER_DETAIL_CAT(runner_detail_fixture_, name)

#define RUNNER_DETAIL_DEFINE_FIXTURE_TEST(args_text, fixture, name, ...)                     \
  RUNNER_DETAIL_NAME_LAST("RUNNER_TEST_F(Fixture, runner::ignore(), name)", args_text);      \
  namespace {                                                                                \
  struct RUNNER_DETAIL_FIXTURE_TYPE(name) final : fixture {                                  \
    void runner_detail_body();                                                               \
  };                                                                                         \
  }                                                                                          \
  static void name() {                                                                       \
    RUNNER_DETAIL_FIXTURE_TYPE(name) fixture_object;                                         \
    fixture_object.runner_detail_body();                                                     \
  }                                                                                          \
  static const ::runner::detail::Registrar RUNNER_DETAIL_CAT(runner_registrar_, name){       \
      #name, static_cast<void (*)()>(&name), ::runner::detail::make_attributes(__VA_ARGS__), \
      RUNNER_DETAIL_PLACE("RUNNER_TEST_F", args_text), &runner_detail_suite};                \
  void RUNNER_DETAIL_FIXTURE_TYPE(name)::runner_detail_body()

#define RUNNER_DETAIL_F1(s, f, n) RUNNER_DETAIL_DEFINE_FIXTURE_TEST(s, f, n)
#define RUNNER_DETAIL_F2(s, f, a, n) RUNNER_DETAIL_DEFINE_FIXTURE_TEST(s, f, n, a)
#define RUNNER_DETAIL_F3(s, f, a, b, n) RUNNER_DETAIL_DEFINE_FIXTURE_TEST(s, f, n, a, b)
#define RUNNER_DETAIL_F4(s, f, a, b, c, n) RUNNER_DETAIL_DEFINE_FIXTURE_TEST(s, f, n, a, b, c)
#define RUNNER_DETAIL_F5(s, f, a, b, c, d, n) RUNNER_DETAIL_DEFINE_FIXTURE_TEST(s, f, n, a, b, c, d)
#define RUNNER_DETAIL_F6(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_F")
#define RUNNER_DETAIL_F7(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_F")
#define RUNNER_DETAIL_F8(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_F")
#define RUNNER_DETAIL_F9(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_F")
#define RUNNER_DETAIL_F10(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_F")
#define RUNNER_DETAIL_F11(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_F")
#define RUNNER_DETAIL_F_(args_text, fixture, ...)                      \
  RUNNER_DETAIL_CAT(RUNNER_DETAIL_F, RUNNER_DETAIL_NARGS(__VA_ARGS__)) \
  (args_text, fixture, __VA_ARGS__)

// RUNNER_TEST_F(Fixture, [attributes...,] name) { body, a member of Fixture's kind }
#define RUNNER_TEST_F(...) RUNNER_DETAIL_F_(#__VA_ARGS__, __VA_ARGS__)
