/*
 * Exercises the chaining members of tl::expected, each of which runs a callable on one side and
 * passes the other side through. The value side is covered by map, transform and and_then, the
 * error side by map_error, transform_error and or_else. Blocks mostly repeat one case on a plain,
 * const, moved and const moved object, since each of these selects its own overload. Inputs are
 * usually 21, so 42 shows that a doubling callable ran and 21 that it did not. Two small
 * regression tests close the file.
 */
#include <memory>

#include "runner/runner.hpp"
#include <tl/expected.hpp>


// map calls the function only when there is a value and wraps what it returns, so value 21 becomes
// value 42. An error skips the function and arrives unchanged as 21.
RUNNER_TEST(map_extensions) {
  auto mul2 = [](int a) { return a * 2; };
  // Returning void leaves nothing to wrap, so the mapped type must become expected<void, int>.
  auto ret_void = [](int a) { (void)a; };

  {
    tl::expected<int, int> e = 21;
    auto ret = e.map(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    // On a const object the function sees a const int; mul2 takes its argument by value, so the
    // same lambda serves every overload.
    const tl::expected<int, int> e = 21;
    auto ret = e.map(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).map(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    // std::move on a const object gives a const rvalue, which still has an overload of its own to
    // reach.
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).map(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    // The error is 21 as well, so a result of 42 here would show that mul2 had wrongly been
    // applied to it.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.map(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.map(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).map(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).map(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = e.map(ret_void);
    RUNNER_ASSERT(ret);
    // The type is checked at compile time, separately from the state, which is known only at run
    // time.
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.map(ret_void);
    RUNNER_ASSERT(ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).map(ret_void);
    RUNNER_ASSERT(ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).map(ret_void);
    RUNNER_ASSERT(ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    // The result type depends on the function's return type alone, so it is expected<void, int>
    // even though the function is not called for an error.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.map(ret_void);
    RUNNER_ASSERT(!ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.map(ret_void);
    RUNNER_ASSERT(!ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).map(ret_void);
    RUNNER_ASSERT(!ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).map(ret_void);
    RUNNER_ASSERT(!ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }


  // mapping functions which return references
  {
    tl::expected<int, int> e(42);
    // The lambda needs a modifiable lvalue, which only the non-const lvalue overload passes. The
    // result stores a plain int, not a reference, so ret is a copy that does not alias e.
    auto ret = e.map([](int& i) -> int& { return i; });
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(ret == 42);
  }
}

// The counterpart of map: the function sees only errors. Value 21 stays 21, while error 21 becomes
// error 42.
RUNNER_TEST(map_error_extensions) {
  auto mul2 = [](int a) { return a * 2; };
  auto ret_void = [](int a) { (void)a; };

  {
    // mul2 must not run here; if it did, the value would read 42.
    tl::expected<int, int> e = 21;
    auto ret = e.map_error(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.map_error(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).map_error(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).map_error(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    // The state stays an error after mapping. map_error can change what the error is, but cannot
    // turn it into a success.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.map_error(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 42);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.map_error(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 42);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).map_error(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 42);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).map_error(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 42);
  }

  {
    // ret_void leaves no int error to carry on, so the result has a different error type; with a
    // value present, only the state is checked.
    tl::expected<int, int> e = 21;
    auto ret = e.map_error(ret_void);
    RUNNER_ASSERT(ret);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.map_error(ret_void);
    RUNNER_ASSERT(ret);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).map_error(ret_void);
    RUNNER_ASSERT(ret);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).map_error(ret_void);
    RUNNER_ASSERT(ret);
  }

  {
    // The function consumes the error and returns nothing, yet the result must still be an error,
    // so there is no number to compare.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.map_error(ret_void);
    RUNNER_ASSERT(!ret);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.map_error(ret_void);
    RUNNER_ASSERT(!ret);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).map_error(ret_void);
    RUNNER_ASSERT(!ret);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).map_error(ret_void);
    RUNNER_ASSERT(!ret);
  }

}

// Unlike map, and_then takes a function that itself returns an expected and hands that back
// without wrapping it again, so a step can turn success into failure. An error coming in skips the
// function.
RUNNER_TEST(and_then_extensions) {
  // The argument is ignored and the answer is fixed at 42, so 42 in a result shows that the
  // function ran.
  auto succeed = [](int a) { (void)a; return tl::expected<int, int>(21 * 2); };
  // Its error, 17, differs from the incoming 21, which lets the checks tell a fresh failure from
  // one passed through.
  auto fail = [](int a) { (void)a; return tl::expected<int, int>(tl::unexpect, 17); };

  {
    tl::expected<int, int> e = 21;
    auto ret = e.and_then(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.and_then(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).and_then(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).and_then(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    // Value 21 goes in and error 17 comes out: the function's own state replaces the one it
    // started from.
    tl::expected<int, int> e = 21;
    auto ret = e.and_then(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 17);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.and_then(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 17);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).and_then(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 17);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).and_then(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 17);
  }

  {
    // succeed would have given 42, so error 21 shows that it was skipped.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.and_then(succeed);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.and_then(succeed);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).and_then(succeed);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).and_then(succeed);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    // Both outcomes are errors here and only the number separates them: 21 was passed through,
    // whereas 17 would mean that fail had been called.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.and_then(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.and_then(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).and_then(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).and_then(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }
}

// or_else is the mirror of and_then: it calls the function only for an error and returns a value
// untouched. A function returning an expected decides the result, while one returning void leaves
// the original error in place. The unique_ptr cases show that a move-only error can pass through
// as well.
RUNNER_TEST(or_else) {
  using eptr = std::unique_ptr<int>;
  auto succeed = [](int a) { (void)a; return tl::expected<int, int>(21 * 2); };
  // Takes the pointer by value, so the error has to be moved in; this is why the eptr cases call
  // or_else on std::move(e).
  auto succeedptr = [](eptr e) { (void)e; return tl::expected<int,eptr>(21*2);};
  auto fail =    [](int a) { (void)a; return tl::expected<int,int>(tl::unexpect, 17);};
  // Reuses the allocation it is given and passes ownership on in the new error. The one block that
  // uses it starts from a value, so there it only has to compile.
  auto failptr = [](eptr e) { *e = 17;return tl::expected<int,eptr>(tl::unexpect, std::move(e));};
  auto failvoid = [](int) {};
  // Binding by const reference leaves ownership with the expected, so the pointer is still there
  // afterwards.
  auto failvoidptr = [](const eptr&) { /* don't consume */};
  // Taking the pointer by value moves it out of the expected and frees the int when the call ends.
  auto consumeptr = [](eptr) {};
  auto make_u_int = [](int n) { return std::unique_ptr<int>(new int(n));};

  {
    // 21 rather than 42 shows that succeed was not called.
    tl::expected<int, int> e = 21;
    auto ret = e.or_else(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.or_else(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).or_else(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    // The value comes through even though the error type cannot be copied; the whole expected is
    // moved into the result.
    tl::expected<int, eptr> e = 21;
    auto ret = std::move(e).or_else(succeedptr);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).or_else(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    // A function that would fail makes no difference while there is a value.
    tl::expected<int, int> e = 21;
    auto ret = e.or_else(fail);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.or_else(fail);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).or_else(fail);
    RUNNER_ASSERT(ret);
    // Compares without dereferencing, which is true only in the value state.
    RUNNER_ASSERT(ret == 21);
  }


  {
    tl::expected<int, eptr> e = 21;
    auto ret = std::move(e).or_else(failptr);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(ret == 21);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).or_else(fail);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    // Recovery: error 21 is replaced by the value 42 that succeed returns, so the state changes
    // too.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.or_else(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.or_else(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).or_else(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    // The pointer is moved into succeedptr and freed there; the result holds only the int 42.
    tl::expected<int, eptr> e(tl::unexpect, make_u_int(21));
    auto ret = std::move(e).or_else(succeedptr);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).or_else(succeed);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    // Still an error, but 17 instead of 21: the function's result has replaced the original.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.or_else(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 17);
  }

  {
    // failvoid returns nothing, so the original error 21 is handed back after the call.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.or_else(failvoid);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.or_else(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 17);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.or_else(failvoid);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).or_else(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 17);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).or_else(failvoid);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    // The rvalue error binds to the const reference without being moved from, so it reaches the
    // result still pointing at 21.
    tl::expected<int, eptr> e(tl::unexpect, make_u_int(21));
    auto ret = std::move(e).or_else(failvoidptr);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(*ret.error() == 21);
  }

  {
    // Moving the pointer out does not change the state: the result is still an error, but the
    // error is now a null unique_ptr.
    tl::expected<int, eptr> e(tl::unexpect, make_u_int(21));
    auto ret = std::move(e).or_else(consumeptr);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == nullptr);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).or_else(fail);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 17);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).or_else(failvoid);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

}

// transform is the name std::expected uses for this operation. The cases and numbers repeat those
// of map, so the two must stay in step.
RUNNER_TEST(transform_extensions) {
  auto mul2 = [](int a) { return a * 2; };
  auto ret_void = [](int a) { (void)a; };

  {
    tl::expected<int, int> e = 21;
    auto ret = e.transform(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.transform(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).transform(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).transform(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 42);
  }

  {
    // Error 21 must come through as 21; 42 would mean the function had run on the error.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.transform(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.transform(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).transform(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).transform(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 21);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = e.transform(ret_void);
    RUNNER_ASSERT(ret);
    // As with map, a void function turns the value type into void and keeps int as the error type.
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.transform(ret_void);
    RUNNER_ASSERT(ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).transform(ret_void);
    RUNNER_ASSERT(ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).transform(ret_void);
    RUNNER_ASSERT(ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    // The function is skipped for an error, yet its return type still fixes the type of the
    // result.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.transform(ret_void);
    RUNNER_ASSERT(!ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.transform(ret_void);
    RUNNER_ASSERT(!ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).transform(ret_void);
    RUNNER_ASSERT(!ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).transform(ret_void);
    RUNNER_ASSERT(!ret);
    static_assert(
        (std::is_same<decltype(ret), tl::expected<void, int>>::value));
  }


  // mapping functions which return references
  {
    tl::expected<int, int> e(42);
    // The returned reference is to the int inside e; ret keeps its own int, equal to 42.
    auto ret = e.transform([](int& i) -> int& { return i; });
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(ret == 42);
  }
}

// The same behaviour as map_error under the standard library's name: values pass through as 21 and
// errors double to 42.
RUNNER_TEST(transform_error_extensions) {
  auto mul2 = [](int a) { return a * 2; };
  auto ret_void = [](int a) { (void)a; };

  {
    tl::expected<int, int> e = 21;
    auto ret = e.transform_error(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.transform_error(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).transform_error(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).transform_error(mul2);
    RUNNER_ASSERT(ret);
    RUNNER_ASSERT(*ret == 21);
  }

  {
    // The doubled number sits on the error side, so it is read with error() and not by
    // dereferencing.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.transform_error(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 42);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.transform_error(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 42);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).transform_error(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 42);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).transform_error(mul2);
    RUNNER_ASSERT(!ret);
    RUNNER_ASSERT(ret.error() == 42);
  }

  {
    // With a value present the void function is not called, and the result must still report
    // success.
    tl::expected<int, int> e = 21;
    auto ret = e.transform_error(ret_void);
    RUNNER_ASSERT(ret);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = e.transform_error(ret_void);
    RUNNER_ASSERT(ret);
  }

  {
    tl::expected<int, int> e = 21;
    auto ret = std::move(e).transform_error(ret_void);
    RUNNER_ASSERT(ret);
  }

  {
    const tl::expected<int, int> e = 21;
    auto ret = std::move(e).transform_error(ret_void);
    RUNNER_ASSERT(ret);
  }

  {
    // Only the state can be checked, since a function returning void supplies no new error number.
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.transform_error(ret_void);
    RUNNER_ASSERT(!ret);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = e.transform_error(ret_void);
    RUNNER_ASSERT(!ret);
  }

  {
    tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).transform_error(ret_void);
    RUNNER_ASSERT(!ret);
  }

  {
    const tl::expected<int, int> e(tl::unexpect, 21);
    auto ret = std::move(e).transform_error(ret_void);
    RUNNER_ASSERT(!ret);
  }

}

// Neither this struct nor the next defines a comparison or a constructor, so the test below asks
// nothing of them beyond copying and moving.
struct S {
    int x;
};

struct F {
    int x;
};

// Has no assertions: it passes if map_error accepts a void function with class types on both sides
// and the call returns.
RUNNER_TEST(issue_14) {
    // F{} sets x to 0, and the unexpect tag selects the error state, so the lambda really is
    // called.
    auto res = tl::expected<S,F>{tl::unexpect, F{}};

    (void)res.map_error([](F f) {
        (void)f;
    });
}

// Checks map on a void value type, where the function takes no argument because there is no value
// to pass.
RUNNER_TEST(issue_32) {
    int i = 0;
    // Default construction means success, so the functions below do run.
    tl::expected<void, int> a;
    (void)a.map([&i]{i = 42;});
    // The result of the first map is discarded, so the captured i is the only evidence that the
    // lambda ran.
    RUNNER_ASSERT(i == 42);

    // a is still a success after the first map. This function returns an int, so the result goes
    // from void to an expected holding 42.
    auto x = a.map([]{return 42;});
    RUNNER_ASSERT(*x == 42);
}
