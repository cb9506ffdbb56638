#pragma once

#include <cstdint>
#include <string>

namespace opcua {

using StatusCode = std::uint32_t;

// The codes this client raises itself.
namespace status {
constexpr StatusCode Good = 0x00000000u;
constexpr StatusCode BadUnexpectedError = 0x80010000u;
constexpr StatusCode BadInternalError = 0x80020000u;
constexpr StatusCode BadOutOfMemory = 0x80030000u;
constexpr StatusCode BadCommunicationError = 0x80050000u;
constexpr StatusCode BadEncodingError = 0x80060000u;
constexpr StatusCode BadDecodingError = 0x80070000u;
constexpr StatusCode BadTimeout = 0x800A0000u;
constexpr StatusCode BadSecureChannelClosed = 0x80860000u;
constexpr StatusCode BadSecureChannelIdInvalid = 0x80220000u;
constexpr StatusCode BadCertificateInvalid = 0x80120000u;
constexpr StatusCode BadSecurityChecksFailed = 0x80130000u;
constexpr StatusCode BadCertificateTimeInvalid = 0x80140000u;
constexpr StatusCode BadCertificateUntrusted = 0x801A0000u;
constexpr StatusCode BadIdentityTokenInvalid = 0x80200000u;
constexpr StatusCode BadNonceInvalid = 0x80240000u;
constexpr StatusCode BadTcpMessageTooLarge = 0x80800000u;
constexpr StatusCode BadTcpEndpointUrlInvalid = 0x80830000u;
constexpr StatusCode BadSecurityPolicyRejected = 0x80550000u;
constexpr StatusCode BadSequenceNumberInvalid = 0x80880000u;
constexpr StatusCode BadConnectionRejected = 0x80AC0000u;
constexpr StatusCode BadConnectionClosed = 0x80AE0000u;
constexpr StatusCode BadApplicationSignatureInvalid = 0x80580000u;
}  // namespace status

inline bool IsBad(StatusCode code) { return (code & 0x80000000u) != 0; }

// The standard name of a status code ("BadTimeout"); an unknown code prints as hexadecimal.
std::string StatusName(StatusCode code);

}  // namespace opcua
