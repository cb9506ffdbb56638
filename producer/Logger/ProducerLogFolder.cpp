#include "Logger/ProducerLogFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

bool IsAbsolute(const char* pValue) { return pValue != nullptr && pValue[0] == '/'; }

std::string HomeFolder() {
    const char* pHome = std::getenv("HOME");
    if (IsAbsolute(pHome)) {
        return pHome;
    }
    // A service or cron job may have no HOME; the account still has a home folder.
    long nSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(nSize > 0 ? static_cast<size_t>(nSize) : 16384);
    passwd entry{};
    passwd* pFound = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &pFound) == 0 && pFound != nullptr &&
        IsAbsolute(pFound->pw_dir)) {
        return pFound->pw_dir;
    }
    return {};
}

}  // namespace

std::string ProducerLogFolderWord() {
    std::string state;
    const char* pState = std::getenv("XDG_STATE_HOME");
    if (IsAbsolute(pState)) {
        state = pState;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        state = home + "/.local/state";
    }
    while (state.size() > 1 && state.back() == '/') {
        state.pop_back();
    }
    // The trailing separator lets a camera library's LogDirName replace the last folder only.
    return state + "/NivraSDKLog/";
}
