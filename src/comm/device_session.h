#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

struct HmiDevice;
struct HmiTag;

namespace hmi {

// How far a failed request got. A write that left and got no answer may have been carried out,
// so it is told apart from one the device refused or that never left; and only a link in doubt
// needs a new connection, never an answer that came over it.
enum class IoFailure : std::uint8_t {
    kUnanswered,       // it left, or may have left, and no valid answer came: the result is unknown
    kNotSent,          // refused here before anything left (a check or a conversion); the link is fine
    kLinkDown,         // it never left: no connection could be made or it was found broken
    kRefused,          // the device answered and refused it
    kTargetSilent,     // a gateway or front end answered that the target behind it did not answer
    kNoRoute,          // a gateway or front end answered that it found no way to the target
    kSessionRefused,   // the peer refused the session (login, certificate, security, handshake)
    kSettingsRefused,  // refused here for the device's own settings: nothing can leave until they change
};

// The answer of one session operation; device errors travel in `error`, never as exceptions.
// `failure` tells what an error means; an error nobody classed counts as unanswered.
struct IoReply {
    double value = 0.0;
    std::string error;
    std::string text;
    IoFailure failure = IoFailure::kUnanswered;
};

inline IoReply NotSent(std::string error) { return {0.0, std::move(error), {}, IoFailure::kNotSent}; }
inline IoReply LinkDown(std::string error) { return {0.0, std::move(error), {}, IoFailure::kLinkDown}; }
inline IoReply Refused(std::string error) { return {0.0, std::move(error), {}, IoFailure::kRefused}; }
inline IoReply SessionRefused(std::string error) { return {0.0, std::move(error), {}, IoFailure::kSessionRefused}; }
inline IoReply SettingsRefused(std::string error) { return {0.0, std::move(error), {}, IoFailure::kSettingsRefused}; }

// What one request's outcome says about the target device.
enum class DeviceAnswer : std::uint8_t {
    kAnswered,         // it answered, with a value or a refusal
    kSilent,           // it did not answer, or no link reached it
    kNoWord,           // nothing: the request never left
    kSettingsRefused,  // nothing left: the device's own settings are refused here
};

// What each kind of failure means beyond its request: whether the session keeps its connection
// (every answer that came over it does), whether a write may have been carried out, and what it
// says of the target. A refusal may come from a gateway in front of a silent target; the lane
// counts it as the target's answer only in a pass without silence.
struct FailureMeaning {
    IoFailure failure;
    bool keeps_session;
    bool result_unknown;
    DeviceAnswer device;
};

inline constexpr FailureMeaning kFailureMeanings[] = {
    {IoFailure::kUnanswered, false, true, DeviceAnswer::kSilent},
    {IoFailure::kNotSent, true, false, DeviceAnswer::kNoWord},
    {IoFailure::kLinkDown, false, false, DeviceAnswer::kSilent},
    {IoFailure::kRefused, true, false, DeviceAnswer::kAnswered},
    {IoFailure::kTargetSilent, true, true, DeviceAnswer::kSilent},
    {IoFailure::kNoRoute, true, false, DeviceAnswer::kSilent},
    {IoFailure::kSessionRefused, false, false, DeviceAnswer::kSilent},
    {IoFailure::kSettingsRefused, true, false, DeviceAnswer::kSettingsRefused},
};

inline const FailureMeaning& MeaningOf(IoFailure failure) {
    return kFailureMeanings[static_cast<std::size_t>(failure)];
}

// Whether the connection behind a failed request is in doubt and must be made anew.
inline bool LinkInDoubt(IoFailure failure) { return !MeaningOf(failure).keeps_session; }

// Whether a write that failed so may have been carried out all the same.
inline bool ResultUnknown(IoFailure failure) { return MeaningOf(failure).result_unknown; }

// The longest text of a string tag that is written or taken as read, in bytes.
inline constexpr std::size_t kMaxTagTextBytes = 4096;

// One open connection to one field device, used by a single lane thread.
class IDeviceSession {
public:
    virtual ~IDeviceSession() = default;

    // Called before every transaction with the lane's copy of the device; the default serves any
    // device.
    virtual IoReply CheckCompatible(const HmiDevice& device);
    virtual IoReply Read(const HmiTag& tag) = 0;
    virtual IoReply WriteValue(const HmiTag& tag, double engineering_value) = 0;
    virtual IoReply WriteText(const HmiTag& tag, const std::string& text) = 0;
};

// May return null; the lane reports that as a failed transaction.
using DeviceSessionFactory = std::function<std::unique_ptr<IDeviceSession>(const HmiDevice&)>;

// The default factory: picks the session class by the device's transport. Throws
// std::runtime_error with a user-readable message when no session can be made.
std::unique_ptr<IDeviceSession> CreateDeviceSession(const HmiDevice& device);

}  // namespace hmi
