/*
 * Tries UserConfigFolder on pairs of XDG_CONFIG_HOME and HOME: an absolute XDG_CONFIG_HOME wins, a
 * relative, empty or unset one gives way to .config under HOME, and a HOME that is then relative
 * or unset gives an empty path.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/user_config_folder.h"

namespace {

void SetOrClear(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

TEST(UserConfigFolder, XdgConfigHomeElseHomeDotConfig) {
    struct Case {
        const char* xdg_config_home;
        const char* home;
        const char* folder;
    };
    const std::vector<Case> cases = {
        {"/srv/cfg", "/home/op", "/srv/cfg"},
        {"relative/cfg", "/home/op", "/home/op/.config"},
        {"", "/home/op", "/home/op/.config"},
        {nullptr, "/home/op", "/home/op/.config"},
        {nullptr, "home/op", ""},
        {nullptr, nullptr, ""},
    };
    const char* saved_xdg = getenv("XDG_CONFIG_HOME");
    const char* saved_home = getenv("HOME");
    // Copied before the loop, since setenv and unsetenv may invalidate what getenv returned; the
    // saved pointers are later only compared with null, which keeps unset apart from empty.
    const std::string xdg = saved_xdg ? saved_xdg : "";
    const std::string home = saved_home ? saved_home : "";
    for (const Case& c : cases) {
        SetOrClear("XDG_CONFIG_HOME", c.xdg_config_home);
        SetOrClear("HOME", c.home);
        EXPECT_EQ(hmi::platform::UserConfigFolder().string(), c.folder)
            << (c.xdg_config_home ? c.xdg_config_home : "unset") << " / " << (c.home ? c.home : "unset");
    }
    SetOrClear("XDG_CONFIG_HOME", saved_xdg ? xdg.c_str() : nullptr);
    SetOrClear("HOME", saved_home ? home.c_str() : nullptr);
}

}  // namespace
