#pragma once

#include <filesystem>

// A runtime is present while it holds its instance lock in the user's runtime folder.
class RuntimePresence {
public:
    explicit RuntimePresence(std::filesystem::path runtime_folder) : runtime_folder_(std::move(runtime_folder)) {}
    virtual ~RuntimePresence() = default;

    virtual bool IsRuntimeRunning() const;
    // Asks the running runtime to restore its window and come to the front; best effort.
    virtual void RaiseRuntime() const;

private:
    std::filesystem::path runtime_folder_;
};
