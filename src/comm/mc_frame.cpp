/*
 * Turns a device text such as D100 into a device code and number, lays out the little-endian body
 * of a batch read or write, wraps that body in a 3E request frame and checks a whole response. A
 * request passes through McParseDeviceName, one of the body builders and then McPackCommand, which
 * copies the body into a new buffer, so body and frame are freed separately. The functions keep no
 * state between calls. Failures come back as a return value, and some are also logged through
 * McReportError.
 */
#include "comm/mc_frame.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct McDeviceRow {
    const char* name;
    std::uint8_t code;
    bool is_bit;
    // Base in which the digits after the letter are read: X1F is 1 * 16 + 15 = 31, while D1F is
    // refused.
    int radix;
};

// The lookup compares only the first letter of a name, so two rows must not begin with the same
// letter.
constexpr McDeviceRow kDevices[] = {
    {"X", 0x9C, true, 16}, {"Y", 0x9D, true, 16},  {"M", 0x90, true, 10},  {"L", 0x92, true, 10},
    {"B", 0xA0, true, 16}, {"D", 0xA8, false, 10}, {"W", 0xB4, false, 16},
};

struct McErrorInfo {
    int code;
    const char* message;
    const char* hint;
};

constexpr McErrorInfo kErrors[] = {
    {0, "Operation successful", "No recovery needed"},
    {1, "Operation failed", "Please check PLC connection status and communication parameters"},
    {2, "Memory allocation error", "Please check system memory usage"},
    {3, "Parameter error", "Please check if input parameters are correct"},
    {4, "Address parsing error", "Please check if PLC address format is correct"},
    {5, "Core command building error", "Please check if command format is correct"},
    {6, "Command sending error", "Please check if network connection is normal"},
    {7, "Command receiving error", "Please check if network connection is normal"},
    {8, "Incomplete response header error", "Please check if PLC response data is correct"},
    {9, "Connection closed", "Please check if network connection is normal"},
    {99, "Unknown error", "Please contact technical support"},
};

// Command 2, subcommand 2, head number 3, device code 1 and point count 2 bytes.
constexpr int kCoreHeaderSize = 10;
// Counts up to and including the monitoring timer in a request. A response has its end code in
// those two bytes, so the same size serves both directions.
constexpr int kFrameHeaderSize = 11;
constexpr int kMaxHeadNumber = 0xFFFFFF;

// The length must be positive, because the cast would turn a negative one into a huge size. The
// bytes are uninitialised, so each builder has to fill all of them.
McBuffer Allocate(int length) {
    auto* data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length)));
    return data == nullptr ? McBuffer{nullptr, 0} : McBuffer{data, length};
}

// Low byte first: 0x0401 goes out as 01 04. Bits above the sixteenth are dropped.
void Put16(std::uint8_t* out, unsigned value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Fills exactly kCoreHeaderSize bytes. Reading one word at D100 gives 01 04 00 00 64 00 00 A8 01
// 00.
void PutCoreHeader(std::uint8_t* out, unsigned command, unsigned subcommand, const McDevice& device, unsigned points) {
    Put16(out, command);
    Put16(out + 2, subcommand);
    out[4] = static_cast<std::uint8_t>(device.number);
    out[5] = static_cast<std::uint8_t>(device.number >> 8);
    out[6] = static_cast<std::uint8_t>(device.number >> 16);
    out[7] = device.code;
    Put16(out + 8, points);
}

int HeadDigitValue(unsigned char c) {
    if (std::isdigit(c)) return c - '0';
    if (std::isxdigit(c)) return std::toupper(c) - 'A' + 10;
    // Larger than either radix, so the caller's single digit >= radix test also rejects characters
    // that are no digits at all.
    return 99;
}

}  // namespace

// The letter may be in either case. The result is usable only when true is returned: a failure
// after the memset leaves the device partly filled.
bool McParseDeviceName(const char* text, int points, McDevice* device) {
    if (text == nullptr || text[0] == '\0' || device == nullptr || points <= 0) return false;
    std::memset(device, 0, sizeof *device);
    device->points = points;
    const McDeviceRow* row = nullptr;
    for (const McDeviceRow& candidate : kDevices)
        if (std::toupper(static_cast<unsigned char>(text[0])) == candidate.name[0]) row = &candidate;
    if (row == nullptr) return false;
    device->code = row->code;
    device->is_bit = row->is_bit;
    device->name[0] = row->name[0];
    device->radix = row->radix;
    // Digits of the radix only: no sign, blank or prefix, and nothing beyond 24 bits.
    const auto* digits = reinterpret_cast<const unsigned char*>(text + 1);
    // A letter alone is refused here; the loop would otherwise accept it as number 0.
    if (*digits == '\0') return false;
    long number = 0;
    for (; *digits != '\0'; ++digits) {
        const int digit = HeadDigitValue(*digits);
        if (digit >= row->radix) return false;
        number = number * row->radix + digit;
        // Tested after each digit, so the value stays small enough that the next multiplication
        // cannot overflow a 32-bit long.
        if (number > kMaxHeadNumber) return false;
    }
    device->number = static_cast<int>(number);
    return true;
}

// The point count comes from device.points, and bit_units selects the subcommand that asks for
// single points instead of words.
McBuffer McBuildReadMessage(const McDevice& device, bool bit_units) {
    McBuffer message = Allocate(kCoreHeaderSize);
    if (message.data == nullptr) {
        McReportError(2, "Failed to allocate memory for read core message");
        return message;
    }
    PutCoreHeader(message.data, 0x0401, bit_units ? 0x0001 : 0x0000, device, static_cast<unsigned>(device.points));
    return message;
}

// The header takes its point count from device.points while the data is sized by count, so the
// caller must keep the two equal.
McBuffer McBuildBitWriteMessage(const McDevice& device, const std::uint8_t* bits, int count) {
    if (bits == nullptr || count <= 0) {
        McReportError(2, "Failed to create bit write data conversion");
        return {nullptr, 0};
    }
    // Rounds up: three points need two bytes, and the last low nibble stays 0.
    const int packed = (count + 1) / 2;
    McBuffer message = Allocate(kCoreHeaderSize + packed);
    if (message.data == nullptr) {
        McReportError(2, "Failed to allocate memory for bit write core message");
        return message;
    }
    PutCoreHeader(message.data, 0x1401, 0x0001, device, static_cast<unsigned>(device.points));
    std::uint8_t* data = message.data + kCoreHeaderSize;
    // The loop only sets bits, so the fresh memory has to be cleared first.
    std::memset(data, 0, static_cast<std::size_t>(packed));
    // Even points take the high nibble and odd ones the low nibble: ON, OFF, ON becomes 10 10.
    for (int i = 0; i < count; ++i)
        if (bits[i] != 0) data[i / 2] |= i % 2 == 0 ? 0x10 : 0x01;
    return message;
}

// Here the point count is derived from the data, four bytes being two points, and device.points is
// ignored. An odd length would leave half a word and is refused.
McBuffer McBuildWordWriteMessage(const McDevice& device, McBuffer words) {
    if (words.data == nullptr || words.length <= 0 || words.length % 2 != 0) return {nullptr, 0};
    McBuffer message = Allocate(kCoreHeaderSize + words.length);
    if (message.data == nullptr) return message;
    PutCoreHeader(message.data, 0x1401, 0x0000, device, static_cast<unsigned>(words.length / 2));
    std::memcpy(message.data + kCoreHeaderSize, words.data, static_cast<std::size_t>(words.length));
    std::free(words.data);
    return message;
}

McBuffer McPackCommand(const McBuffer& core, std::uint8_t network, std::uint8_t station) {
    // The length field counts the monitoring timer and the body and has 16 bits.
    if (core.data == nullptr || core.length <= 0 || core.length > 0xFFFF - 2) {
        McReportError(3, "Pack MC command parameter error: Invalid core command data");
        return {nullptr, 0};
    }
    McBuffer frame = Allocate(kFrameHeaderSize + core.length);
    if (frame.data == nullptr) {
        McReportError(2, "Pack MC command failed: Memory allocation error");
        return frame;
    }
    std::uint8_t* out = frame.data;
    // A request starts with 50 00 and its answer with D0 00. The session compares the five routing
    // bytes that follow with those of the answer.
    out[0] = 0x50;
    out[1] = 0x00;
    out[2] = network;
    out[3] = 0xFF;           // PC number
    Put16(out + 4, 0x03FF);  // request destination module I/O number
    out[6] = station;
    // The added 2 is the monitoring timer: a 10-byte read body gives a field of 12 in a frame of
    // 21 bytes.
    Put16(out + 7, static_cast<unsigned>(core.length + 2));
    Put16(out + 9, 10);  // monitoring timer
    std::memcpy(out + kFrameHeaderSize, core.data, static_cast<std::size_t>(core.length));
    return frame;
}

// Writes to *data only when the response carries data, so the caller should pass in an empty
// buffer. The end code itself is not handed out; a caller that needs it reads bytes 9 and 10.
int McParseResponse(const McBuffer& response, McBuffer* data) {
    if (response.data == nullptr || response.length <= 0) return 3;
    if (response.length < kFrameHeaderSize) return 1;
    const std::uint8_t* in = response.data;
    const int length_field = in[7] | in[8] << 8;
    if (length_field < 2) return 1;
    // The field counts the end code too: for one word it is 4, leaving 2 data bytes in a response
    // of 13.
    const int data_length = length_field - 2;
    // Demands an exact match, so missing and surplus bytes are both refused and the copy below
    // stays inside the response.
    if (response.length != data_length + kFrameHeaderSize) return 1;
    const int end_code = in[9] | in[10] << 8;
    if (end_code != 0) return 1;
    if (data_length > 0 && data != nullptr) {
        *data = Allocate(data_length);
        if (data->data == nullptr) return 2;
        std::memcpy(data->data, in + kFrameHeaderSize, static_cast<std::size_t>(data_length));
    }
    return 0;
}

// A code without a row in kErrors is still logged, with fallback texts, and a null custom message
// prints as None.
void McReportError(int code, const char* custom_message) {
    const McErrorInfo* info = nullptr;
    for (const McErrorInfo& row : kErrors)
        if (row.code == code) info = &row;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct, unlike localtime, whose static result is shared between
    // threads.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "[%s] Error code: %d, Error message: %s, Recovery hint: %s, Custom message: %s\n", stamp, code,
                 info != nullptr ? info->message : "Undefined error",
                 info != nullptr ? info->hint : "Please contact technical support",
                 custom_message != nullptr ? custom_message : "None");
}
