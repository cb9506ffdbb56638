/*
 * Translates between byte packets and the vision link's records in both directions. An incoming
 * snapshot goes through ReadSnapshot, which parses the JSON directory and hands it to one reader
 * per list, while a shared offset walks the pixel bytes behind the directory. The readers stop at
 * the first bad entry by throwing Rejected, whose text ParseVisionSnapshot returns. Outgoing
 * requests are a directory behind the same 4-byte length prefix, and their failures leave as
 * std::runtime_error instead.
 */
#include "vision/hmi_vision_packet.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr std::size_t kMaxSources = 10000;
constexpr std::size_t kMaxValues = 20000;
constexpr std::size_t kMaxFrames = 16;
constexpr std::size_t kMaxReplies = 64;
// Bounds each side of a preview, so one frame takes at most 2048 x 2048 x 4 = 16777216 bytes and
// the size product in ReadFrames cannot overflow.
constexpr int kMaxSide = 2048;

// A rejection: its text ends parsing.
struct Rejected {
    std::string reason;
};

const json* Member(const json& map, const char* key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &*found;
}

// Integers read as the vision program's own reader does: a real rounds to the nearest, a missing
// key is 0 and anything that is no number cannot match a valid count.
int ReadInt(const json& map, const char* key) {
    const json* node = Member(map, key);
    if (!node) return 0;
    if (node->is_number_integer() || node->is_number_unsigned()) {
        // Going through long double lets signed and unsigned 64-bit numbers share one clamp:
        // 5000000000 becomes INT_MAX instead of wrapping in the cast.
        const auto wide = node->is_number_unsigned() ? static_cast<long double>(node->get<std::uint64_t>())
                                                     : static_cast<long double>(node->get<std::int64_t>());
        return wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : static_cast<int>(wide);
    }
    if (node->is_number_float()) {
        // Halves follow the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
        const double rounded = std::nearbyint(node->get<double>());
        // The comparison is negated so that a NaN would also end at INT_MAX and not reach the
        // cast, which is undefined for it.
        return !(rounded < INT_MAX) ? INT_MAX : rounded < INT_MIN ? INT_MIN : static_cast<int>(rounded);
    }
    return INT_MAX;
}

// A missing key reads as 0.0 and an entry that is no number as DBL_MAX, the counterpart of INT_MAX
// in ReadInt.
double ReadReal(const json& map, const char* key) {
    const json* node = Member(map, key);
    if (!node) return 0.0;
    return node->is_number() ? node->get<double>() : DBL_MAX;
}

// A missing key and a value of another type both give the empty text; ReadId relies on this to
// reject them.
std::string ReadText(const json& map, const char* key) {
    const json* node = Member(map, key);
    return node && node->is_string() ? node->get<std::string>() : std::string();
}

// The limit counts bytes, not characters: 4096 bytes pass and 4097 reject the whole packet.
std::string ReadLimitedText(const json& map, const char* key) {
    std::string text = ReadText(map, key);
    if (text.size() > kHmiVisionTextLimit) throw Rejected{"文本超限"};
    return text;
}

// Ids travel as decimal text so that no reader rounds them through a double.
std::uint64_t ReadId(const json& map, const char* key) {
    const std::string text = ReadText(map, key);
    // The digit check has to come before stoull, which would skip leading blanks, read "12x" as 12
    // and wrap "-1" to the largest value.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) throw Rejected{"编号格式错误"};
    try {
        return std::stoull(text);
    } catch (const std::out_of_range& failure) {
        // Reached by digits alone when the number exceeds 64 bits, such as 18446744073709551616.
        throw Rejected{failure.what()};
    }
}

// A missing list is rejected like an overlong one, while an empty array passes. The result refers
// into the map, so the directory must outlive the loop over it.
const json& ReadSequence(const json& map, const char* key, std::size_t limit, const char* reason) {
    const json* node = Member(map, key);
    if (!node || !node->is_array() || node->size() > limit) throw Rejected{reason};
    return *node;
}

// Entries that are no map read as empty maps.
const json& EntryMap(const json& entry) {
    // Static, because callers keep the returned reference. A source entry that is no map thus
    // reads as flow 0, node 0 without a name, whereas a frame or reply is rejected for its missing
    // id.
    static const json empty = json::object();
    return entry.is_object() ? entry : empty;
}

std::vector<HmiVisionSubscription> ReadSources(const json& directory) {
    std::vector<HmiVisionSubscription> sources;
    for (const json& item : ReadSequence(directory, "sources", kMaxSources, "图像来源数量无效")) {
        const json& entry = EntryMap(item);
        HmiVisionSubscription source{ReadInt(entry, "flow"), ReadInt(entry, "node"), ReadLimitedText(entry, "name")};
        // Zero passes, since node 0 stands for the flow itself.
        if (source.flow < 0 || source.node < 0) throw Rejected{"图像来源编号无效"};
        sources.push_back(std::move(source));
    }
    return sources;
}

std::vector<HmiVisionValue> ReadValues(const json& directory) {
    std::vector<HmiVisionValue> values;
    const json& list = ReadSequence(directory, "values", kMaxValues, "视觉变量目录超限");
    values.reserve(list.size());
    for (const json& item : list) {
        const json& entry = EntryMap(item);
        HmiVisionValue value;
        value.key = ReadLimitedText(entry, "key");
        value.label = ReadLimitedText(entry, "label");
        value.value = ReadReal(entry, "value");
        // Flags travel as numbers: 0 or a missing key is false, and so is a real that rounds to 0,
        // such as 0.4.
        value.valid = ReadInt(entry, "valid") != 0;
        value.writable = ReadInt(entry, "writable") != 0;
        // Presence is tested first so that an entry without the key keeps the record's default
        // kind, not the 0 that ReadInt would give.
        if (Member(entry, "value_kind")) {
            value.value_kind = ReadInt(entry, "value_kind");
            if (value.value_kind < 0 || value.value_kind > 2) throw Rejected{"参数类型无效"};
        }
        if (Member(entry, "text")) value.text = ReadLimitedText(entry, "text");
        if (!std::isfinite(value.value)) throw Rejected{"视觉数值无效"};
        values.push_back(std::move(value));
    }
    return values;
}

// The pixels are not in the JSON: they lie back to back behind the directory, in the order of the
// list. The offset comes in as the first pixel byte and leaves as the first byte no frame has
// claimed.
std::vector<HmiVisionFrame> ReadFrames(const json& directory, const std::vector<std::uint8_t>& packet,
                                       std::size_t& offset) {
    std::vector<HmiVisionFrame> frames;
    for (const json& item : ReadSequence(directory, "frames", kMaxFrames, "预览窗口超过16个")) {
        const json& entry = EntryMap(item);
        HmiVisionFrame frame;
        frame.flow = ReadInt(entry, "flow");
        frame.node = ReadInt(entry, "node");
        frame.width = ReadInt(entry, "width");
        frame.height = ReadInt(entry, "height");
        frame.cycle = ReadId(entry, "cycle");
        // Must stay ahead of the size calculation, where a negative side would turn into a huge
        // unsigned number.
        if (frame.width < 1 || frame.width > kMaxSide || frame.height < 1 || frame.height > kMaxSide)
            throw Rejected{"图像尺寸无效"};
        // Four bytes per pixel: a 640 x 480 preview takes 1228800 bytes.
        const std::size_t bytes = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4;
        // The subtraction cannot wrap: the offset starts within the packet, as ReadSnapshot has
        // checked, and only moves on after this test.
        if (packet.size() - offset < bytes) throw Rejected{"图像载荷缺失"};
        frame.rgba.assign(packet.begin() + static_cast<std::ptrdiff_t>(offset),
                          packet.begin() + static_cast<std::ptrdiff_t>(offset + bytes));
        offset += bytes;
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<HmiVisionReply> ReadReplies(const json& directory) {
    std::vector<HmiVisionReply> replies;
    for (const json& item : ReadSequence(directory, "replies", kMaxReplies, "命令回执数量无效")) {
        const json& entry = EntryMap(item);
        HmiVisionReply reply;
        // A reply without a well-formed id rejects the whole packet, not just the reply.
        reply.command_id = ReadId(entry, "id");
        reply.accepted = ReadInt(entry, "accepted") != 0;
        reply.message = ReadLimitedText(entry, "message");
        replies.push_back(std::move(reply));
    }
    return replies;
}

// Fills the snapshot field by field, so a rejection halfway leaves the earlier fields already
// replaced. Use the result only when ParseVisionSnapshot returned an empty text.
void ReadSnapshot(const std::vector<std::uint8_t>& packet, HmiVisionSnapshot& out) {
    if (packet.size() < 4 || packet.size() > kHmiVisionPacketLimit) throw Rejected{"本机数据包长度无效"};
    std::uint32_t length = 0;
    // Copied, not cast, so alignment does not matter; the length is taken in the byte order of
    // this machine.
    std::memcpy(&length, packet.data(), sizeof(length));
    // Compares by subtracting the prefix, which the check above guarantees to be there, so that a
    // large length cannot overflow a sum.
    if (length > kHmiVisionDirectoryLimit || packet.size() - 4 < length) throw Rejected{"本机数据包目录无效"};
    const auto* text = reinterpret_cast<const char*>(packet.data() + 4);
    json directory;
    try {
        // The text has no terminating zero, so the parser gets its exact range; pixel bytes may
        // follow directly.
        directory = json::parse(text, text + length);
    } catch (const json::out_of_range& failure) {
        // The only number a JSON text cannot hold is one beyond the range of a double.
        if (failure.id == 406) throw Rejected{"视觉数值无效"};
        throw Rejected{failure.what()};
    } catch (const json::exception& failure) {
        throw Rejected{failure.what()};
    }
    if (!directory.is_object() || ReadInt(directory, "protocol") != 1 || ReadText(directory, "kind") != "snapshot")
        throw Rejected{"视觉连接协议不兼容"};
    out.epoch = ReadId(directory, "epoch");
    out.stamp = ReadId(directory, "stamp");
    out.project = ReadLimitedText(directory, "project");
    out.sources = ReadSources(directory);
    out.client_session = ReadId(directory, "client_session");
    out.values = ReadValues(directory);
    // Previews start right behind the directory: with 100 bytes of JSON the first pixel is at 104.
    std::size_t offset = 4 + static_cast<std::size_t>(length);
    out.frames = ReadFrames(directory, packet, offset);
    out.replies = ReadReplies(directory);
    // The frames must use up the packet exactly. With 100 bytes of JSON and one 2 x 2 preview, 4 +
    // 100 + 16 = 120 bytes are accepted and 121 are not.
    if (offset != packet.size()) throw Rejected{"视觉数据包存在多余载荷"};
}

}  // namespace

// Only Rejected becomes a returned text; other exceptions, such as a failed allocation, pass
// through to the caller.
std::string ParseVisionSnapshot(const std::vector<std::uint8_t>& packet, HmiVisionSnapshot& out) {
    try {
        ReadSnapshot(packet, out);
    } catch (const Rejected& rejected) {
        return rejected.reason;
    }
    return {};
}

std::vector<std::uint8_t> BuildVisionRequest(const HmiVisionRequest& request) {
    // The ordered variant writes the keys in the order they are set here, where the plain one
    // would sort them.
    nlohmann::ordered_json directory;
    directory["protocol"] = 1;
    directory["kind"] = "request";
    directory["session"] = std::to_string(request.session);
    directory["stamp"] = std::to_string(request.stamp);
    auto views = nlohmann::ordered_json::array();
    for (const HmiVisionSubscription& view : request.views)
        views.push_back({{"flow", view.flow}, {"node", view.node}, {"name", view.name}});
    directory["views"] = std::move(views);
    auto commands = nlohmann::ordered_json::array();
    for (const HmiVisionCommand& command : request.commands) {
        // JSON has no NaN or infinity, and the library would write null for them. One such value
        // fails the whole request.
        if (!std::isfinite(command.value)) throw std::runtime_error("命令参数无效或队列已满");
        commands.push_back({{"id", std::to_string(command.id)},
                            {"epoch", std::to_string(command.epoch)},
                            {"created", std::to_string(command.created)},
                            {"action", command.action},
                            {"flow", command.flow},
                            {"key", command.key},
                            {"value", command.value},
                            {"text", command.text}});
    }
    directory["commands"] = std::move(commands);
    std::string text;
    try {
        // Throws when a text is not valid UTF-8, for instance a command key cut in the middle of a
        // character.
        text = directory.dump();
    } catch (const nlohmann::json::exception& failure) {
        throw std::runtime_error(failure.what());
    }
    // The request channel holds 2 MiB with the length prefix included.
    if (text.size() + 4 > kHmiVisionDirectoryLimit) throw std::runtime_error("视觉数据目录超过2MB");
    std::vector<std::uint8_t> packet(4 + text.size());
    // The check above leaves at most 2097148 bytes of text, so the narrowing loses nothing.
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(packet.data(), &length, sizeof(length));
    std::memcpy(packet.data() + 4, text.data(), text.size());
    return packet;
}
