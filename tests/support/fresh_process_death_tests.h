// Death tests run in a process started afresh while this lives, not in a fork of this one: a fork
// inherits what the tests before it left behind (freed heap, cached thread stacks), and a child
// that measures memory or starts threads would measure that instead. The style before comes back
// when it goes.
#pragma once

#include <gtest/gtest.h>

#include <string>

class FreshProcessDeathTests {
public:
    FreshProcessDeathTests() : m_previous(GTEST_FLAG_GET(death_test_style)) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~FreshProcessDeathTests() { GTEST_FLAG_SET(death_test_style, m_previous); }

    FreshProcessDeathTests(const FreshProcessDeathTests&) = delete;
    FreshProcessDeathTests& operator=(const FreshProcessDeathTests&) = delete;

private:
    std::string m_previous;
};
