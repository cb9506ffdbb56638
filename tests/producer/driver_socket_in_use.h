// The producer pointed at a driver socket while this lives, and back at the one it was pointed at
// (or none) when it goes, however the test ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class DriverSocketInUse {
public:
    explicit DriverSocketInUse(const std::string& path) {
        if (const char* pPrevious = getenv(kVariable)) m_previous = pPrevious;
        setenv(kVariable, path.c_str(), 1);
    }

    ~DriverSocketInUse() {
        if (m_previous)
            setenv(kVariable, m_previous->c_str(), 1);
        else
            unsetenv(kVariable);
    }

    DriverSocketInUse(const DriverSocketInUse&) = delete;
    DriverSocketInUse& operator=(const DriverSocketInUse&) = delete;

private:
    static constexpr const char* kVariable = "NIVRA_LC_DRIVER_SOCKET";
    std::optional<std::string> m_previous;
};
