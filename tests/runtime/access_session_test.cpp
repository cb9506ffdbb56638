/*
 * Exercises a login session whose password check runs in the background. Login only starts the
 * check; the result takes effect in a later Poll, so the tests wait through Settle before they
 * look at the user, the status or the failure count. Time is handed in as nanoseconds, which lets
 * a test step over the idle limit or the lock without waiting for it. The fixture gives each test
 * its own session, loaded with one shared set of accounts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/access_session.h"
#include "runtime/password_key.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// Accounts are derived once: each derivation runs the full 600000 iterations.
const HmiAccessConfig& Accounts() {
    static const HmiAccessConfig config = [] {
        HmiAccessConfig made;
        made.enabled = true;
        made.idle_minutes = 1;
        made.accounts.push_back(hmi::MakeAccount("admin", "admin password", 3));
        made.accounts.push_back(hmi::MakeAccount("op", "operator password", 1));
        hmi::Account disabled = hmi::MakeAccount("old", "old password", 3);
        disabled.enabled = false;
        made.accounts.push_back(disabled);
        return made;
    }();
    return config;
}

// Polls with the given time until the running check has been collected.
void Settle(hmi::AccessSession& session, std::int64_t now) {
    // Poll gets the same `now` on every turn, however long the derivation really takes, so slow
    // hardware can't trigger the idle logout or outlast a lock.
    while (session.CheckPending()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        session.Poll(now);
    }
}

class AccessSessionTest : public ::testing::Test {
protected:
    void SetUp() override { session.ApplyConfig(Accounts()); }

    bool LogIn(const std::string& name, const std::string& password, std::int64_t now) {
        const bool started = session.Login(name, password, now);
        Settle(session, now);
        // The name alone would not do: a refused Login for someone already logged in would leave
        // the user equal to the name.
        return started && session.user == name;
    }

    hmi::AccessSession session;
    const std::int64_t t0 = hmi::SteadyNowNs();
};

TEST(AccessSessionRoles, WithoutLoginEveryoneIsAdministrator) {
    hmi::AccessSession session;
    EXPECT_TRUE(session.HasRole(3));
    EXPECT_FALSE(session.HasRole(4));
    EXPECT_FALSE(session.HasRole(-1));
}

TEST_F(AccessSessionTest, LoginGrantsTheAccountsRoleAfterTheBackgroundCheck) {
    EXPECT_FALSE(session.HasRole(1, t0));
    ASSERT_TRUE(session.Login("op", "operator password", t0));
    EXPECT_EQ(session.status, "正在校验");
    EXPECT_TRUE(session.user.empty()) << "nobody is logged in while the check runs";
    // Refused although the password is right, because op's check is still running. The refusal
    // changes the status text but leaves that check alone, and op is logged in after Settle.
    EXPECT_FALSE(session.Login("admin", "admin password", t0));
    EXPECT_EQ(session.status, "请等待当前校验或60秒锁定期结束");
    Settle(session, t0);
    EXPECT_EQ(session.user, "op");
    EXPECT_EQ(session.status, "登录成功");
    EXPECT_TRUE(session.HasRole(1, t0));
    EXPECT_FALSE(session.HasRole(2, t0));
}

TEST_F(AccessSessionTest, WrongUnknownAndDisabledNamesFailAlike) {
    // Three failures stay below the five that lock, so the correct login after the loop is still
    // accepted. The disabled account is tried with its right password.
    for (const auto& [name, password] : {std::pair{"op", "wrong password"}, std::pair{"nobody", "operator password"},
                                         std::pair{"old", "old password"}}) {
        EXPECT_FALSE(LogIn(name, password, t0)) << name;
        EXPECT_EQ(session.status, "用户名或密码错误；连续5次失败锁定60秒") << name;
        EXPECT_TRUE(session.user.empty());
    }
    EXPECT_EQ(session.failures, 3);
    EXPECT_TRUE(LogIn("op", "operator password", t0));
    EXPECT_EQ(session.failures, 0) << "a success resets the count";
}

TEST_F(AccessSessionTest, FiveFailuresLockForSixtySeconds) {
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(LogIn("op", "wrong password", t0));
    EXPECT_EQ(session.locked_until, t0 + 60 * kSecond);
    EXPECT_EQ(session.failures, 0);
    EXPECT_FALSE(session.Login("op", "operator password", t0 + 59 * kSecond));
    EXPECT_EQ(session.status, "请等待当前校验或60秒锁定期结束");
    // The lock's end is exclusive: a login at 59 s is refused, one at exactly 60 s is checked.
    const std::int64_t after = t0 + 60 * kSecond;
    EXPECT_FALSE(LogIn("op", "wrong password", after));
    EXPECT_EQ(session.failures, 1) << "the count starts again after the lock";
    EXPECT_EQ(session.locked_until, t0 + 60 * kSecond);
    EXPECT_TRUE(LogIn("op", "operator password", after));
}

TEST_F(AccessSessionTest, IdleSessionFallsToReadOnlyAndIsLoggedOut) {
    ASSERT_TRUE(LogIn("admin", "admin password", t0));
    // Activity at 30 s moves the one-minute limit to 90 s: the role holds at 89 s and is gone at
    // 90 s. HasRole leaves the user in place; the logout itself is done by Poll.
    session.NoteActivity(t0 + 30 * kSecond);
    EXPECT_TRUE(session.HasRole(3, t0 + 89 * kSecond));
    EXPECT_FALSE(session.HasRole(1, t0 + 90 * kSecond)) << "idle: read-only at once";
    EXPECT_EQ(session.user, "admin");
    session.Poll(t0 + 90 * kSecond);
    EXPECT_TRUE(session.user.empty());
    EXPECT_EQ(session.status, "长时间未操作，已自动退出");
}

TEST_F(AccessSessionTest, LogoutDuringTheCheckDiscardsItsResult) {
    ASSERT_TRUE(session.Login("admin", "admin password", t0));
    session.Logout();
    Settle(session, t0);
    EXPECT_TRUE(session.user.empty());
    EXPECT_EQ(session.status, "已退出登录，现有自动运行不因退出而停止");
    EXPECT_EQ(session.failures, 0);
}

TEST_F(AccessSessionTest, OnlyAnAdministratorReplacesARequiredConfiguration) {
    HmiAccessConfig longer = Accounts();
    longer.idle_minutes = 30;
    EXPECT_FALSE(session.ApplyConfigChecked(longer, t0)) << "nobody logged in";
    ASSERT_TRUE(LogIn("op", "operator password", t0));
    EXPECT_FALSE(session.ApplyConfigChecked(longer, t0));
    ASSERT_TRUE(LogIn("admin", "admin password", t0));
    HmiAccessConfig without_admin = Accounts();
    // Removes admin, the first account. What stays is op with role 1 and a disabled role 3
    // account, so no enabled administrator would be left.
    without_admin.accounts.erase(without_admin.accounts.begin());
    EXPECT_FALSE(session.ApplyConfigChecked(without_admin, t0));
    EXPECT_TRUE(session.ApplyConfigChecked(longer, t0));
    EXPECT_EQ(session.idle_minutes, 30);
    EXPECT_TRUE(session.user.empty()) << "a change logs the administrator out";
}

}  // namespace
