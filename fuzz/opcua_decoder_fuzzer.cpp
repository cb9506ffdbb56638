// libFuzzer target over everything the OPC UA client decodes from a server: the first byte picks
// the response or value decoder, the rest is the message body as it would arrive.
#include <cstddef>
#include <cstdint>

#include "opcua/opcua_binary.h"
#include "opcua/opcua_message_header.h"
#include "opcua/opcua_services.h"

namespace {

void Decode(std::uint8_t selector, opcua::BinaryReader& reader) {
    using namespace opcua;
    switch (selector % 10) {
    case 0: reader.Value(); break;
    case 1: reader.Data(); break;
    case 2:
        reader.ExpandedNode();
        reader.Localized();
        reader.Qualified();
        break;
    case 3:
        reader.SkipDiagnosticInfo();
        reader.SkipExtensionObject();
        break;
    case 4:
        BeginResponse(reader, encoding::GetEndpointsResponse);
        DecodeGetEndpoints(reader);
        break;
    case 5:
        BeginResponse(reader, encoding::CreateSessionResponse);
        DecodeCreateSession(reader);
        break;
    case 6:
        BeginResponse(reader, encoding::ActivateSessionResponse);
        DecodeActivateSession(reader);
        break;
    case 7:
        BeginResponse(reader, encoding::ReadResponse);
        DecodeRead(reader);
        break;
    case 8:
        BeginResponse(reader, encoding::WriteResponse);
        DecodeWrite(reader);
        break;
    case 9:
        BeginResponse(reader, encoding::BrowseResponse);
        DecodeBrowse(reader);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    opcua::BinaryReader reader(data + 1, size - 1);
    try {
        Decode(data[0], reader);
    } catch (const opcua::Error&) {
        // A refused message is the expected outcome for most inputs.
    }
    return 0;
}
