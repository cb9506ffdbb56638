/*
 * Writes the header that opens each request and reads the one that opens each response, leaving
 * the writer or reader at the start of the message body.
 */
#include "opcua/opcua_message_header.h"

#include <chrono>

namespace opcua {
namespace {

// 100-nanosecond ticks since 1601-01-01.
std::int64_t Now() {
    constexpr std::int64_t kEpochDifference = 116444736000000000LL;
    const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
    // One second is 1,000,000,000 ns, or 10,000,000 ticks.
    return kEpochDifference + std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100;
}

}  // namespace

void BeginRequest(BinaryWriter& writer, std::uint32_t encoding_id, const NodeId& authentication_token,
                  std::uint32_t request_handle, std::uint32_t timeout_hint_ms) {
    // The fields carry no names on the wire, so their order here must not change.
    writer.Node(NodeId::Numeric(encoding_id));
    writer.Node(authentication_token);
    writer.I64(Now());
    writer.U32(request_handle);
    writer.U32(0);  // no diagnostics asked
    writer.NullString();
    writer.U32(timeout_hint_ms);
    writer.NullExtensionObject();
}

StatusCode BeginResponse(BinaryReader& reader, std::uint32_t expected_encoding_id) {
    const NodeId type = reader.Node();
    reader.I64();  // timestamp
    reader.U32();  // request handle
    const StatusCode result = reader.U32();
    reader.SkipDiagnosticInfo();
    reader.StringArray();
    reader.SkipExtensionObject();
    // A fault has the same header, so its type can be checked after reading it.
    if (type == NodeId::Numeric(encoding::ServiceFault)) {
        // A fault with a good code would otherwise pass for a success.
        if (!IsBad(result)) throw Error(status::BadUnexpectedError);
        return result;
    }
    if (!(type == NodeId::Numeric(expected_encoding_id))) throw Error(status::BadUnexpectedError);
    return result;
}

}  // namespace opcua
