/*
 * Builds tl::expected by default, from an unexpected, with the unexpect tag and in place, then
 * checks the state and contents it starts with. Later blocks check copy, move and triviality
 * traits for int and std::string combinations, and the last two cover a void value type. Each
 * block has its own e, so their order does not matter.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>

#include <type_traits>
#include <vector>
#include <string>

// Takes a brace list followed by any further arguments, the shape needed to show that in-place
// construction forwards both parts. Given {0,1}, 2, 3 it must end with v holding 0 and 1, and t
// holding 2 and 3.
struct takes_init_and_variadic {
    std::vector<int> v;
    std::tuple<int, int> t;
    template <class... Args>
    takes_init_and_variadic(std::initializer_list<int> l, Args &&... args)
        : v(l), t(std::forward<Args>(args)...) {}
};

RUNNER_TEST(constructors) {
    {
        // Default construction gives a value, not an error, and the int inside is
        // value-initialised to 0.
        tl::expected<int,int> e;
        RUNNER_ASSERT(e);
        RUNNER_ASSERT(e == 0);
    }

    {
        // Error 0 is still an error: the state is kept apart from the contents, so a zero code
        // must not read as success.
        tl::expected<int,int> e = tl::make_unexpected(0);
        RUNNER_ASSERT(!e);
        RUNNER_ASSERT(e.error() == 0);
    }

    {
        tl::expected<int,int> e (tl::unexpect, 0);
        RUNNER_ASSERT(!e);
        RUNNER_ASSERT(e.error() == 0);
    }

    {
        tl::expected<int,int> e (tl::in_place, 42);
        RUNNER_ASSERT(e);
        // Comparing with a plain int is true only when e holds a value equal to it.
        RUNNER_ASSERT(e == 42);
    }

    {
        // A bare brace list has no type that a forwarding parameter could deduce, so this relies
        // on the overload taking an initializer_list.
        tl::expected<std::vector<int>,int> e (tl::in_place, {0,1});
        RUNNER_ASSERT(e);
        RUNNER_ASSERT((*e)[0] == 0);
        RUNNER_ASSERT((*e)[1] == 1);
    }

    {
        // Both arguments reach the tuple's constructor; no temporary tuple is written here.
        tl::expected<std::tuple<int,int>,int> e (tl::in_place, 0, 1);
        RUNNER_ASSERT(e);
        RUNNER_ASSERT(std::get<0>(*e) == 0);
        RUNNER_ASSERT(std::get<1>(*e) == 1);
    }

    {
        tl::expected<takes_init_and_variadic,int> e (tl::in_place, {0,1}, 2, 3);
        RUNNER_ASSERT(e);
        RUNNER_ASSERT(e->v[0] == 0);
        RUNNER_ASSERT(e->v[1] == 1);
        RUNNER_ASSERT(std::get<0>(e->t) == 2);
        RUNNER_ASSERT(std::get<1>(e->t) == 3);
    }

	{
		// From here e mostly serves decltype: two ints must leave every operation checked trivial.
		tl::expected<int, int> e;
		RUNNER_ASSERT(std::is_default_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_assignable<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_assignable<decltype(e)>::value);
		RUNNER_ASSERT(TL_EXPECTED_IS_TRIVIALLY_COPY_CONSTRUCTIBLE(decltype(e))::value);
		RUNNER_ASSERT(TL_EXPECTED_IS_TRIVIALLY_COPY_ASSIGNABLE(decltype(e))::value);
#	if !defined(TL_EXPECTED_GCC49)
		RUNNER_ASSERT(std::is_trivially_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_trivially_move_assignable<decltype(e)>::value);
#	endif
	}

	{
		// One std::string is enough to make copies and moves non-trivial, though they still exist.
		tl::expected<int, std::string> e;
		RUNNER_ASSERT(std::is_default_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_assignable<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_assignable<decltype(e)>::value);
		RUNNER_ASSERT(!TL_EXPECTED_IS_TRIVIALLY_COPY_CONSTRUCTIBLE(decltype(e))::value);
		RUNNER_ASSERT(!TL_EXPECTED_IS_TRIVIALLY_COPY_ASSIGNABLE(decltype(e))::value);
#	if !defined(TL_EXPECTED_GCC49)
		RUNNER_ASSERT(!std::is_trivially_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(!std::is_trivially_move_assignable<decltype(e)>::value);
#	endif
	}

	{
		tl::expected<std::string, int> e;
		RUNNER_ASSERT(std::is_default_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_assignable<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_assignable<decltype(e)>::value);
		RUNNER_ASSERT(!TL_EXPECTED_IS_TRIVIALLY_COPY_CONSTRUCTIBLE(decltype(e))::value);
		RUNNER_ASSERT(!TL_EXPECTED_IS_TRIVIALLY_COPY_ASSIGNABLE(decltype(e))::value);
#	if !defined(TL_EXPECTED_GCC49)
		RUNNER_ASSERT(!std::is_trivially_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(!std::is_trivially_move_assignable<decltype(e)>::value);
#	endif
	}

	{
		tl::expected<std::string, std::string> e;
		RUNNER_ASSERT(std::is_default_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_assignable<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_assignable<decltype(e)>::value);
		RUNNER_ASSERT(!TL_EXPECTED_IS_TRIVIALLY_COPY_CONSTRUCTIBLE(decltype(e))::value);
		RUNNER_ASSERT(!TL_EXPECTED_IS_TRIVIALLY_COPY_ASSIGNABLE(decltype(e))::value);
#	if !defined(TL_EXPECTED_GCC49)
		RUNNER_ASSERT(!std::is_trivially_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(!std::is_trivially_move_assignable<decltype(e)>::value);
#	endif
	}

    {
        // With void there is no value to compare, so the state is all that can be checked.
        tl::expected<void,int> e;
        RUNNER_ASSERT(e);
    }

    {
        tl::expected<void,int> e (tl::unexpect, 42);
        RUNNER_ASSERT(!e);
        RUNNER_ASSERT(e.error() == 42);
    }
}
