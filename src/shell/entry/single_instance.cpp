/*
 * Decides whether a starting process becomes the running instance of its mode or passes its
 * project to one that already runs. The lock decides: the process that acquires it opens the
 * listener, and one that finds it held sends a single frame to the socket and records the answer.
 * Outcome and detail are filled in on one InstanceClaim that the helpers take by reference. The
 * claim owns both lock and listener, so it has to be kept for as long as this process counts as
 * the running instance.
 */
#include "shell/entry/single_instance.h"

#include <system_error>

#include "platform/local_socket.h"
#include "platform/runtime_folder.h"
#include "shell/entry/handover_frame.h"
#include "shell/entry/handover_message.h"

using hmi::platform::InstanceLock;
using hmi::platform::LocalExchangeStatus;

namespace {

// Sends one frame to the running instance and reads its answer into the claim.
void Exchange(const std::filesystem::path& socket_file, const std::vector<std::uint8_t>& frame,
              std::chrono::milliseconds send_limit, InstanceClaim& claim) {
    const auto result = hmi::platform::ExchangeWithListener(socket_file, frame, send_limit);
    switch (result.status) {
    case LocalExchangeStatus::kAnswered:
        if (result.answer == kHandoverAccepted) {
            claim.outcome = InstanceOutcome::kHandedOver;
        } else {
            claim.outcome = InstanceOutcome::kHandOverRefused;
            claim.detail = "the running instance refused the hand-over";
        }
        return;
    case LocalExchangeStatus::kNoListener:
        claim.outcome = InstanceOutcome::kNoWindowFound;
        claim.detail = "the running instance has no window yet or any more: " + result.error;
        return;
    // The outcome is left as SendHandover set it, kHandOverFailed, so only the reason is added
    // here.
    case LocalExchangeStatus::kTimedOut:
    case LocalExchangeStatus::kFailed:
        claim.detail = "hand-over to the running instance failed: " + result.error;
        return;
    }
}

// A start that names no project only brings the running window forward: a hand-over always
// carries the project it hands over.
void SendHandover(const StartupOptions& options, const std::filesystem::path& socket_file,
                  std::chrono::milliseconds send_limit, InstanceClaim& claim) {
    // Set before anything can return early. The default is kUnprotected, which IsSecondInstance
    // does not count as second, so a failure that left it in place would let this process open its
    // own window.
    claim.outcome = InstanceOutcome::kHandOverFailed;
    if (options.project_path.empty()) {
        Exchange(socket_file, FrameHandover(kRaiseWindowIdentifier, {}), send_limit, claim);
        return;
    }
    std::filesystem::path path = options.project_path;
    if (path.is_relative()) {
        std::error_code error;
        // The error_code form returns a failure, such as a working folder that no longer exists,
        // instead of throwing out of the start.
        path = std::filesystem::absolute(path, error);
        if (error) {
            claim.detail =
                "project path " + options.project_path.string() + " cannot be made absolute: " + error.message();
            return;
        }
    }
    const auto text = BuildHandoverText(HandoverModeLetter(options), path);
    if (!text) {
        claim.detail = "project path " + path.string() + " cannot be handed over (not UTF-8 or too long)";
        return;
    }
    Exchange(socket_file, FrameHandover(kHandoverIdentifier, *text), send_limit, claim);
}

}  // namespace

bool InstanceClaim::IsSecondInstance() const {
    // Unprotected is not second: without a usable lock nothing shows that another instance runs,
    // so the start goes ahead.
    return outcome != InstanceOutcome::kFirstInstance && outcome != InstanceOutcome::kUnprotected;
}

void InstanceClaim::Release() {
    // The listener goes before the lock. The other way round, a later start could become the first
    // instance while this process still listened on the same socket file.
    listener.reset();
    lock = hmi::platform::InstanceLock();
}

InstanceClaim ClaimInstance(const StartupOptions& options, const std::filesystem::path& runtime_folder,
                            std::chrono::milliseconds send_limit, const std::filesystem::path& program_folder) {
    InstanceClaim claim;
    claim.program_folder = program_folder;
    claim.lock = InstanceLock::Acquire(InstanceLockFile(runtime_folder, options.editor, program_folder));
    // Built from the same three values as the lock file, so a process that finds the lock held
    // looks for its holder on the matching socket.
    const auto socket_file = InstanceSocketFile(runtime_folder, options.editor, program_folder);
    switch (claim.lock.state()) {
    case InstanceLock::State::kFailed:
        claim.outcome = InstanceOutcome::kUnprotected;
        claim.detail = "running without single-instance protection: " + claim.lock.error();
        break;
    case InstanceLock::State::kAcquired:
        claim.outcome = InstanceOutcome::kFirstInstance;
        claim.listener = HandoverListener::Listen(socket_file);
        // A listener that fails does not change the outcome: the lock is held, so this stays the
        // first instance and only detail reports the loss.
        if (!claim.listener->ok()) {
            claim.detail = "hand-overs from later starts cannot be received: " + claim.listener->error();
        }
        break;
    case InstanceLock::State::kHeldElsewhere: SendHandover(options, socket_file, send_limit, claim); break;
    }
    return claim;
}

InstanceClaim ClaimUserInstance(const StartupOptions& options) {
    const auto runtime_folder = hmi::platform::EnsureUserRuntimeFolder();
    // The defaults apply here: 300 ms for the answer, and the folder of this program.
    if (runtime_folder.ok()) return ClaimInstance(options, runtime_folder.folder);
    InstanceClaim claim;
    claim.outcome = InstanceOutcome::kUnprotected;
    claim.detail = "running without single-instance protection: " + runtime_folder.error;
    return claim;
}
