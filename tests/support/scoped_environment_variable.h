// An environment variable set while this lives, and put back as it was (or unset) when it goes,
// however the test ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* pPrevious = getenv(m_name.c_str())) m_previous = pPrevious;
        setenv(m_name.c_str(), value.c_str(), 1);
    }

    ~ScopedEnvironmentVariable() {
        if (m_previous)
            setenv(m_name.c_str(), m_previous->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};
