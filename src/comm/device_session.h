#pragma once

#include <functional>
#include <memory>
#include <string>

struct HmiDevice;
struct HmiTag;

namespace hmi {

// The answer of one session operation; device errors travel in `error`, never as exceptions.
struct IoReply {
    double value = 0.0;
    std::string error;
    std::string text;
};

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
