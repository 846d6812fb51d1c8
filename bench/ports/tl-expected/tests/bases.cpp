/*
 * Pins, through type traits, how tl::expected takes over the special members of its value and
 * error types: whether they are trivial in the first test, mainly whether they exist in the
 * second. The traits are settled at compile time but handed to RUNNER_ASSERT as plain booleans,
 * not to static_assert. Local structs supply the mixes of defaulted, deleted and user-written
 * members. On GCC 4.0 to 4.9 the preprocessor drops both tests.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>

#include <string>

// Old versions of GCC don't have the correct trait names. Could fix them up if needs be.
#if (defined(__GNUC__) && __GNUC__ == 4 && __GNUC_MINOR__ <= 9 &&              \
     !defined(__clang__))
// nothing for now
#else
RUNNER_TEST(triviality) {
    // Copying, moving or destroying an int runs no code, so the wrapper must stay trivial as well.
    // A user-written copy or destructor anywhere in its storage would turn these checks false.
    RUNNER_ASSERT(std::is_trivially_copy_constructible<tl::expected<int,int>>::value);
    RUNNER_ASSERT(std::is_trivially_copy_assignable<tl::expected<int,int>>::value);
    RUNNER_ASSERT(std::is_trivially_move_constructible<tl::expected<int,int>>::value);
    RUNNER_ASSERT(std::is_trivially_move_assignable<tl::expected<int,int>>::value);
    RUNNER_ASSERT(std::is_trivially_destructible<tl::expected<int,int>>::value);

    // A void value type is a case of its own, with no value to store. Only construction and
    // destruction are checked for it here, not assignment.
    RUNNER_ASSERT(std::is_trivially_copy_constructible<tl::expected<void,int>>::value);
    RUNNER_ASSERT(std::is_trivially_move_constructible<tl::expected<void,int>>::value);
    RUNNER_ASSERT(std::is_trivially_destructible<tl::expected<void,int>>::value);


    {
        // Members defaulted where they are first declared stay trivial. Declaring constructors
        // also removes the implicit default constructor, so T is only named in the traits and no
        // object of it is made.
        struct T {
            T(const T&) = default;
            T(T&&) = default;
            T& operator=(const T&) = default;
            T& operator=(T&&) = default;
            ~T() = default;
        };
        RUNNER_ASSERT(std::is_trivially_copy_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_trivially_copy_assignable<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_trivially_move_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_trivially_move_assignable<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_trivially_destructible<tl::expected<T,int>>::value);
    }

    {
        struct T {
            // An empty body still counts as user-provided, so these members are non-trivial
            // although they do nothing.
            T(const T&){}
            T(T&&) {}
            T& operator=(const T&) { return *this; }
            T& operator=(T&&) { return *this; }
            ~T(){}
        };
        // The answers flip against the block above: expected now has to call T's own members, so
        // none of these operations may be trivial, even though the error is a plain int.
        RUNNER_ASSERT(!std::is_trivially_copy_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(!std::is_trivially_copy_assignable<tl::expected<T,int>>::value);
        RUNNER_ASSERT(!std::is_trivially_move_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(!std::is_trivially_move_assignable<tl::expected<T,int>>::value);
        RUNNER_ASSERT(!std::is_trivially_destructible<tl::expected<T,int>>::value);
    }

}

RUNNER_TEST(deletion) {
    RUNNER_ASSERT(std::is_copy_constructible<tl::expected<int,int>>::value);
    RUNNER_ASSERT(std::is_copy_assignable<tl::expected<int,int>>::value);
    RUNNER_ASSERT(std::is_move_constructible<tl::expected<int,int>>::value);
    RUNNER_ASSERT(std::is_move_assignable<tl::expected<int,int>>::value);
    RUNNER_ASSERT(std::is_destructible<tl::expected<int,int>>::value);

    {
        struct T {
            T()=default;
        };
        RUNNER_ASSERT(std::is_default_constructible<tl::expected<T,int>>::value);
    }

    {
        struct T {
            // Declaring a constructor from int removes T's implicit default constructor. A
            // default-constructed expected holds a default-constructed value, so it must lose its
            // own as well.
            T(int){}
        };
        RUNNER_ASSERT(!std::is_default_constructible<tl::expected<T,int>>::value);
    }

    {
        struct T {
            T(const T&) = default;
            T(T&&) = default;
            T& operator=(const T&) = default;
            T& operator=(T&&) = default;
            ~T() = default;
        };
        // The same members as in the triviality test, but the question here is only whether each
        // operation exists.
        RUNNER_ASSERT(std::is_copy_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_copy_assignable<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_move_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_move_assignable<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_destructible<tl::expected<T,int>>::value);
    }

    {
        struct T {
            T(const T&)=delete;
            T(T&&)=delete;
            T& operator=(const T&)=delete;
            T& operator=(T&&)=delete;
        };
        // What T deletes must be missing from expected too. If it were merely declared, the trait
        // would answer yes and the error would surface only on use, inside the library.
        RUNNER_ASSERT(!std::is_copy_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(!std::is_copy_assignable<tl::expected<T,int>>::value);
        RUNNER_ASSERT(!std::is_move_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(!std::is_move_assignable<tl::expected<T,int>>::value);
    }

    {
        struct T {
            T(const T&)=delete;
            T(T&&)=default;
            T& operator=(const T&)=delete;
            T& operator=(T&&)=default;
        };
        // A move-only value gives a move-only expected: the copy operations go while the move
        // operations stay.
        RUNNER_ASSERT(!std::is_copy_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(!std::is_copy_assignable<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_move_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_move_assignable<tl::expected<T,int>>::value);
    }

    {
        struct T {
            T(const T&)=default;
            T(T&&)=delete;
            T& operator=(const T&)=default;
            T& operator=(T&&)=delete;
        };
        // Only the copy traits are asserted for a T with deleted moves; the move traits are left
        // open.
        RUNNER_ASSERT(std::is_copy_constructible<tl::expected<T,int>>::value);
        RUNNER_ASSERT(std::is_copy_assignable<tl::expected<T,int>>::value);
    }

	{
		// Default construction picks the value state; after that, e only supplies its type to
		// decltype.
		tl::expected<int, int> e;
		RUNNER_ASSERT(std::is_default_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_copy_assignable<decltype(e)>::value);
		RUNNER_ASSERT(std::is_move_assignable<decltype(e)>::value);
		// The copy checks go through the library's trait macros, while the standard move traits
		// below are compiled only where TL_EXPECTED_GCC49 is not defined.
		RUNNER_ASSERT(TL_EXPECTED_IS_TRIVIALLY_COPY_CONSTRUCTIBLE(decltype(e))::value);
		RUNNER_ASSERT(TL_EXPECTED_IS_TRIVIALLY_COPY_ASSIGNABLE(decltype(e))::value);
#	if !defined(TL_EXPECTED_GCC49)
		RUNNER_ASSERT(std::is_trivially_move_constructible<decltype(e)>::value);
		RUNNER_ASSERT(std::is_trivially_move_assignable<decltype(e)>::value);
#	endif
	}

	{
		// A std::string error alone is enough to lose triviality, even beside an int value, while
		// copying and moving remain available.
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
		// The mirror case: the string is now the value and the int the error, and the outcome must
		// match.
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
		// Strings on both sides must give the same answers as a string on one.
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

}


#endif
