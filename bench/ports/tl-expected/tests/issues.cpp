/*
 * Exercises tl::expected through small tests, many of which pass by compiling: they instantiate a
 * chain, conversion, copy or move that the library's overloads must accept. The others also assert
 * on the resulting value or error. Free functions and small types placed ahead of a test supply
 * its operands, and the tests share no mutable state.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>

#include <string>
#include <memory>
#include <system_error>

using std::string;

tl::expected<int, string> getInt3(int val) { return val; }

tl::expected<int, string> getInt2(int val) { return val; }

// The value 5 travels from getInt2 into getInt3, which wraps it again; an error would skip getInt3
// and be returned as it is.
tl::expected<int, string> getInt1() { return getInt2(5).and_then(getInt3); }

RUNNER_TEST(issue_1) { (void)getInt1(); }

tl::expected<int, int> operation1() { return 42; }

// The value type changes from int to string along the chain, while the error type must stay int
// for and_then to accept it.
tl::expected<std::string, int> operation2(int const val) { (void)val; return "Bananas"; }

RUNNER_TEST(issue_17) {
  // Being const, this selects the const overload of and_then, which passes the value as const.
  auto const intermediate_result = operation1();

  (void)intermediate_result.and_then(operation2);
}

struct a {};
struct b : a {};

auto doit() -> tl::expected<std::unique_ptr<b>, int> {
    return tl::make_unexpected(0);
}

RUNNER_TEST(issue_23) {
    // Converts between two expected types whose pointers convert from derived to base; error 0
    // must arrive as an error, not as a null pointer value.
    tl::expected<std::unique_ptr<a>, int> msg = doit();
    RUNNER_ASSERT(!msg.has_value());    
}

RUNNER_TEST(issue_26) {
  tl::expected<a, int> exp = tl::expected<b, int>(tl::unexpect, 0);
  RUNNER_ASSERT(!exp.has_value());
}

// Can be moved but not copied, so any copy of an element is a compile error.
struct foo {
  foo() = default;
  foo(foo &) = delete;
  foo(foo &&){};
};

RUNNER_TEST(issue_29) {
  std::vector<foo> v;
  v.emplace_back();
  // Moving the vector hands over its buffer, so the single foo is neither copied nor lost.
  tl::expected<std::vector<foo>, int> ov = std::move(v);
  RUNNER_ASSERT(ov->size() == 1);
}

tl::expected<int, std::string> error() {
  return tl::make_unexpected(std::string("error1 "));
}
std::string maperror(std::string s) { return s + "maperror "; }

// The mapper runs because error() fails, turning "error1 " into "error1 maperror ".
RUNNER_TEST(issue_30) {
  (void)error().map_error(maperror);
}

struct i31{
  int i;
};
RUNNER_TEST(issue_31) {
    const tl::expected<i31, int> a = i31{42};
    (void)a->i;

    // With void there is no value to copy, yet copy construction and assignment must still manage
    // the string of a possible error.
    tl::expected< void, std::string > result;
    tl::expected< void, std::string > result2 = result;
    result2 = result;
}

RUNNER_TEST(issue_33) {
    tl::expected<void, int> res {tl::unexpect, 0};
    RUNNER_ASSERT(!res);    
    // The mapped result has the same type as res, so it can replace it: error 0 becomes 42.
    res = res.map_error([](int i) { (void)i; return 42; });
    RUNNER_ASSERT(res.error() == 42);
}


tl::expected<void, std::string> voidWork() { return {}; }
tl::expected<int, std::string> work2() { return 42; }
void errorhandling(std::string){}

RUNNER_TEST(issue_34) {
  // A void success calls work2 without arguments, giving 42. The lambda below therefore never
  // runs, but map_error must still accept one that returns void.
  tl::expected <int, std::string> result = voidWork ()
      .and_then (work2);
  (void)result.map_error ([&] (std::string result) {errorhandling (result);});
}

struct non_copyable {
	non_copyable(non_copyable&&) = default;
	non_copyable(non_copyable const&) = delete;
	non_copyable() = default;
};

// The temporary lets map move the value into the by-value parameter; from an lvalue this would
// need the deleted copy constructor.
RUNNER_TEST(issue_42) {
 	(void)tl::expected<non_copyable,int>{}.map([](non_copyable) {});
}

RUNNER_TEST(issue_43) {
	auto result = tl::expected<void, std::string>{};
	// Assignment switches the object from void success to holding the error "foo".
	result = tl::make_unexpected(std::string{ "foo" });
}

#if !(__GNUC__ <= 5)
#include <memory>

using MaybeDataPtr = tl::expected<int, std::unique_ptr<int>>;

MaybeDataPtr test(int i) noexcept
{
  return std::move(i);
}

MaybeDataPtr test2(int i) noexcept
{
  return std::move(i);
}

// The error type is move-only, so the chain must work on the temporary without copying it; 10
// passes through both functions.
RUNNER_TEST(issue_49) {
  auto m = test(10)
    .and_then(test2);
}
#endif

tl::expected<int, std::unique_ptr<std::string>> func()
{
  return 1;
}

RUNNER_TEST(issue_61) {
  // Calling value() must compile although the error type cannot be copied. The 1 returned by func
  // becomes the value, since an int does not convert implicitly to unique_ptr.
  RUNNER_ASSERT(func().value() == 1);
}

// Counts the moves along an object's lineage: the target of a move gets the source's count plus
// one, so 0 means built in place.
struct move_tracker {
        int moved = 0;

        move_tracker() = default;

        move_tracker(move_tracker const &other) noexcept;
        move_tracker(move_tracker &&orig) noexcept
            : moved(orig.moved + 1) {}

        move_tracker &
        operator=(move_tracker const &other) noexcept;
        
        move_tracker &operator=(move_tracker &&orig) noexcept {
          moved = orig.moved + 1;
          return *this;
        }
};

RUNNER_TEST(issue_122) { 
     tl::expected<move_tracker, int> res;
     // Building a temporary and moving it in would leave the count at 1 instead of 0.
     res.emplace();
     RUNNER_ASSERT(res.value().moved == 0);
}

#ifdef __cpp_deduction_guides
RUNNER_TEST(issue_89) { 
    auto s = tl::unexpected("Some string");
    // The literal deduces to a character pointer, so the std::string makes this compare text
    // rather than addresses.
    RUNNER_ASSERT(s.value() == std::string("Some string"));
}
#endif

struct S {
    int i = 0;
    int j = 0;
    S(int i) : i(i) {}
    S(int i, int j) : i(i), j(j) {}
};

// Arguments after the tag are forwarded to a constructor of S: one argument leaves j at its
// default 0, two set both fields.
RUNNER_TEST(issue_107) {
    tl::expected<int, S> ex1(tl::unexpect, 2); 
    tl::expected<int, S> ex2(tl::unexpect, 2, 2);

    RUNNER_ASSERT(ex1.error().i == 2);
    RUNNER_ASSERT(ex1.error().j == 0);
    RUNNER_ASSERT(ex2.error().i == 2);
    RUNNER_ASSERT(ex2.error().j == 2);
}

RUNNER_TEST(issue_129) {
  tl::expected<std::unique_ptr<int>, int> x1 {std::unique_ptr<int>(new int(4))};
  tl::expected<std::unique_ptr<int>, int> y1 {std::unique_ptr<int>(new int(2))};
  // The pointer to 4 is released and x1 takes over the one to 2, which is read by unwrapping first
  // the expected, then the pointer.
  x1 = std::move(y1);

  RUNNER_ASSERT(**x1 == 2);
}

// With no values to compare, equality of two failed void results rests on their errors: 12 equals
// 12 but not 42.
RUNNER_TEST(pr_156) {
  tl::expected<void, int> a (tl::unexpect, 12);
  tl::expected<void, int> b (tl::unexpect, 12);
  tl::expected<void, int> c (tl::unexpect, 42);
  RUNNER_ASSERT(!(a != b));
  RUNNER_ASSERT(a != c);
  RUNNER_ASSERT(b != c);
}

class MoveOnly {
public:
  MoveOnly() = default;

  // Non-copyable
  MoveOnly(const MoveOnly &) = delete;
  MoveOnly &operator=(const MoveOnly &) = delete;

  // Movable trivially
  MoveOnly(MoveOnly &&) = default;
  MoveOnly &operator=(MoveOnly &&) = default;
};

RUNNER_TEST(issue_145) {
  tl::expected<MoveOnly, std::error_code> a{};
  tl::expected<MoveOnly, std::error_code> b = std::move(a);
  // Assigns back into a moved-from object, which still counts as holding a value.
  a = std::move(b);
}
