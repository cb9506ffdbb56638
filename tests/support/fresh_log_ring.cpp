#include <gtest/gtest.h>

#include "model/logging/hmi_logger.h"

namespace {

// The logger's ring of recent lines is the process's: each test starts with it empty, so a test
// counting the lines it logged counts none of the tests run before it in the same process.
class FreshLogRing : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { HmiLogger::Instance().ClearRecent(); }
};

const bool kFreshLogRingPerTest = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshLogRing);
    return true;
}();

}  // namespace
