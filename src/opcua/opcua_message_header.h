#pragma once

#include <cstdint>

#include "opcua/opcua_binary.h"

namespace opcua {

// Binary encoding ids of the messages this client sends and receives.
namespace encoding {
constexpr std::uint32_t ServiceFault = 397;
constexpr std::uint32_t AnonymousIdentityToken = 321;
constexpr std::uint32_t UserNameIdentityToken = 324;
constexpr std::uint32_t GetEndpointsRequest = 428;
constexpr std::uint32_t GetEndpointsResponse = 431;
constexpr std::uint32_t OpenSecureChannelRequest = 446;
constexpr std::uint32_t OpenSecureChannelResponse = 449;
constexpr std::uint32_t CloseSecureChannelRequest = 452;
constexpr std::uint32_t CreateSessionRequest = 461;
constexpr std::uint32_t CreateSessionResponse = 464;
constexpr std::uint32_t ActivateSessionRequest = 467;
constexpr std::uint32_t ActivateSessionResponse = 470;
constexpr std::uint32_t CloseSessionRequest = 473;
constexpr std::uint32_t CloseSessionResponse = 476;
constexpr std::uint32_t BrowseRequest = 527;
constexpr std::uint32_t BrowseResponse = 530;
constexpr std::uint32_t ReadRequest = 631;
constexpr std::uint32_t ReadResponse = 634;
constexpr std::uint32_t WriteRequest = 673;
constexpr std::uint32_t WriteResponse = 676;
}  // namespace encoding

// Starts a request: its type id and the request header.
void BeginRequest(BinaryWriter& writer, std::uint32_t encoding_id, const NodeId& authentication_token,
                  std::uint32_t request_handle, std::uint32_t timeout_hint_ms);
// Reads a response's type id and header and returns its service result: a ServiceFault's code,
// or the header's. A response of another type, or a ServiceFault without a bad code, raises
// BadUnexpectedError.
StatusCode BeginResponse(BinaryReader& reader, std::uint32_t expected_encoding_id);

}  // namespace opcua
