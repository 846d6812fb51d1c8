/*
 * Registers a single GoogleTest test whose empty body checks nothing.
 */
#include <gtest/gtest.h>

TEST(Startup, one) {}
