#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/instance_lock.h"
#include "shell/entry/handover_listener.h"
#include "shell/entry/instance_files.h"
#include "shell/entry/startup_options.h"

enum class InstanceOutcome {
    kFirstInstance,    // this process holds its mode's lock (and listens, when listener.ok())
    kUnprotected,      // the lock could not be used: run without single-instance protection
    kHandedOver,       // another instance runs and took the hand-over
    kHandOverRefused,  // another instance runs and refused the hand-over
    kNoWindowFound,    // another instance runs but does not listen (it is starting or ending)
    kHandOverFailed,   // another instance runs; the hand-over failed or timed out
};

struct InstanceClaim {
    InstanceOutcome outcome = InstanceOutcome::kUnprotected;
    hmi::platform::InstanceLock lock;          // held by the first instance until destroyed
    std::optional<HandoverListener> listener;  // the first instance's hand-over socket
    std::string detail;                        // plain words for the log; empty when all went well
    std::filesystem::path program_folder;      // the program whose instance this is

    // A second process of its mode: it has done its part and ends (see ReportSecondStart).
    bool IsSecondInstance() const;

    // Stops listening and lets the lock go, so that a later start of the mode no longer hands its
    // project to this ending process.
    void Release();
};

// The single-instance check of a start. The first process of a mode of the program in
// `program_folder` takes that mode's lock and listens for hand-overs. A later one of the same
// program sends its mode letter and project path to the first, the path made absolute against its
// own working folder (the first runs in another folder), waits at most send_limit for the answer
// and does not start. --new is not passed on. Programs of other folders never meet here.
InstanceClaim ClaimInstance(const StartupOptions& options, const std::filesystem::path& runtime_folder,
                            std::chrono::milliseconds send_limit = std::chrono::milliseconds(300),
                            const std::filesystem::path& program_folder = hmi::platform::ProgramFolder());

// ClaimInstance in this user's runtime folder; when that folder is unusable the process runs
// unprotected and detail says why.
InstanceClaim ClaimUserInstance(const StartupOptions& options);
