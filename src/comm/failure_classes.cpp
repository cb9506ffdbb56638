#include "comm/failure_classes.h"

namespace hmi {
namespace {

using enum FailureSource;
using enum IoFailure;

constexpr std::uint32_t kAll = 0xFFFFFFFFu;
constexpr std::uint32_t kModbusBad = 0x01000000u;

constexpr std::uint32_t Exception(std::uint32_t code) { return kModbusBad + code; }

constexpr FailureClassRow kRows[] = {
    // Modbus exceptions come over a working connection. Exception 4 says the device failed while
    // carrying the request out and 5 that it took it and works on it: either may have been done,
    // and neither gave an answer. Exception 10 says a gateway found no path, so nothing reached
    // the device; 11 that the device behind the gateway did not answer.
    {kModbusStatus, Exception(1), Exception(3), kRefused},
    {kModbusStatus, Exception(4), Exception(5), kTargetSilent},
    {kModbusStatus, Exception(6), Exception(9), kRefused},
    {kModbusStatus, Exception(10), Exception(10), kNoRoute},
    {kModbusStatus, Exception(11), Exception(11), kTargetSilent},
    {kModbusStatus, Exception(12), Exception(0xFF), kRefused},
    // The library's own: a request too long for its buffer, and a port that could not be
    // opened or written, left nothing behind; anything after the request went out did.
    {kModbusStatus, 0x01000104u, 0x01000104u, kNotSent},
    {kModbusStatus, 0x01000106u, 0x01000106u, kLinkDown},
    {kModbusStatus, 0x01000201u, 0x01000202u, kLinkDown},
    {kModbusStatus, 0x01000501u, 0x01000503u, kLinkDown},
    {kModbusStatus, 0x01000601u, 0x01000602u, kLinkDown},
    {kModbusStatus, 0x01000604u, 0x01000604u, kLinkDown},
    {kModbusStatus, 0, kAll, kUnanswered},

    // OPC UA: a server that no longer knows the session or channel, or is going down, did not
    // act on the request, and only a new session serves again.
    {kOpcUaService, 0x800C0000u, 0x800E0000u, kLinkDown},  // BadShutdown, BadServerNotConnected, BadServerHalted
    {kOpcUaService, 0x80220000u, 0x80220000u, kLinkDown},  // BadSecureChannelIdInvalid
    {kOpcUaService, 0x80250000u, 0x80270000u, kLinkDown},  // BadSessionIdInvalid, Closed, NotActivated
    {kOpcUaService, 0x80560000u, 0x80560000u, kLinkDown},  // BadTooManySessions
    {kOpcUaService, 0x807D0000u, 0x807D0000u, kLinkDown},  // BadTcpServerTooBusy
    {kOpcUaService, 0x807F0000u, 0x807F0000u, kLinkDown},  // BadTcpSecureChannelUnknown
    {kOpcUaService, 0x80860000u, 0x80870000u, kLinkDown},  // BadSecureChannelClosed, TokenUnknown
    {kOpcUaService, 0x808A0000u, 0x808A0000u, kLinkDown},  // BadNotConnected
    // A server that timed out, lost its source or its connection, or failed within, may have
    // acted on it.
    {kOpcUaService, 0x80010000u, 0x80020000u, kUnanswered},  // BadUnexpectedError, BadInternalError
    {kOpcUaService, 0x80050000u, 0x80050000u, kUnanswered},  // BadCommunicationError
    {kOpcUaService, 0x80090000u, 0x800A0000u, kUnanswered},  // BadUnknownResponse, BadTimeout
    {kOpcUaService, 0x802C0000u, 0x802C0000u, kUnanswered},  // BadRequestCancelledByClient
    {kOpcUaService, 0x80310000u, 0x80310000u, kUnanswered},  // BadNoCommunication
    {kOpcUaService, 0x80840000u, 0x80850000u, kUnanswered},  // BadRequestInterrupted, BadRequestTimeout
    {kOpcUaService, 0x80AD0000u, 0x80AE0000u, kUnanswered},  // BadDisconnect, BadConnectionClosed
    {kOpcUaService, 0, kAll, kRefused},

    // A node's status is the server's answer over a working session. It says its source of the
    // node does not answer, or timed out on it (a write may be done); anything else is a refusal.
    {kOpcUaNodeStatus, 0x800A0000u, 0x800A0000u, kTargetSilent},  // BadTimeout
    {kOpcUaNodeStatus, 0x80310000u, 0x80320000u, kTargetSilent},  // BadNoCommunication, WaitingForInitialData
    {kOpcUaNodeStatus, 0x808D0000u, 0x808D0000u, kTargetSilent},  // BadOutOfService
    {kOpcUaNodeStatus, 0, kAll, kRefused},

    // A server that refused the session for who or what the client is refuses it again until
    // a setting changes; anything else left no session.
    {kOpcUaConnect, 0x80120000u, 0x801E0000u, kSessionRefused},  // certificates, BadSecurityChecksFailed
    {kOpcUaConnect, 0x801F0000u, 0x80210000u, kSessionRefused},  // BadUserAccessDenied, IdentityToken*
    {kOpcUaConnect, 0x80540000u, 0x80550000u, kSessionRefused},  // BadSecurityModeRejected, PolicyRejected
    {kOpcUaConnect, 0x80570000u, 0x80580000u, kSessionRefused},  // BadUserSignatureInvalid, Application…
    {kOpcUaConnect, 0, kAll, kLinkDown},

    // S7 connection set-up. A CPU that answers the ISO connection request with anything but a
    // confirmation, or the set-up of the communication with a refusal or a PDU it cannot use,
    // refuses the session for its settings (rack, slot, access); a connection that broke or
    // went silent on the way left no session.
    {kS7Connect, 0x00010000u, 0x00010000u, kSessionRefused},  // ISO connection not confirmed
    {kS7Connect, 0x00200000u, kAll, kSessionRefused},         // set-up answered with a refusal
    {kS7Connect, 0, kAll, kLinkDown},

    // S7, by the client part of the code (bits 20..31) once the CPU answered over a kept
    // connection: every error class and item return code it sends is a refusal.
    {kS7Answer, 1, 1, kNotSent},     // invalid parameters, found before sending
    {kS7Answer, 2, 3, kUnanswered},  // an answer that is none, or none in time
    {kS7Answer, 6, 6, kLinkDown},    // not connected
    {kS7Answer, 0, kAll, kRefused},

    // MC 3E end codes, by who detected the failure. A CPU's 4A0x says it found no route to the
    // station asked for, so nothing left towards it. The Ethernet module's C05E says its CPU did
    // not answer within the request's monitoring timer, and CF70/CF71 that the path or the relay
    // or target station failed to answer; the network modules' own codes (CC-Link IE Field
    // D000..DFFF, CC-Link IE Controller E000..EFFF, MELSECNET/H and /10 F000..FFFF) say a transfer
    // to another station failed on its way there or back. Each of those may have been carried
    // out. Every other end code is the answering station's refusal. Each came over a working
    // connection.
    {kMcEndCode, 0x4A00, 0x4A0F, kNoRoute},
    {kMcEndCode, 0xC05E, 0xC05E, kTargetSilent},
    {kMcEndCode, 0xCF70, 0xCF71, kTargetSilent},
    {kMcEndCode, 0xD000, 0xFFFF, kTargetSilent},
    {kMcEndCode, 0, kAll, kRefused},

    // FINS end codes, (MRES & 0x7F) × 256 + (SRES & 0x3F). 01xx: the local node could not send
    // the frame; 05xx: no route to the destination, so nothing reached it. 0001 cancelled, 02xx
    // destination node errors (0205: no response in time), 03xx controller errors and 40xx
    // aborted: it may have been carried out. Every end code came over a working connection.
    {kFinsLibraryCode, 0x0001, 0x0001, kTargetSilent},
    {kFinsLibraryCode, 0x0100, 0x01FF, kNoRoute},
    {kFinsLibraryCode, 0x0200, 0x03FF, kTargetSilent},
    {kFinsLibraryCode, 0x0500, 0x05FF, kNoRoute},
    {kFinsLibraryCode, 0x4000, 0x40FF, kTargetSilent},
    {kFinsLibraryCode, 0x0002, 0x7FFF, kRefused},
    // The library's own: an address or area it cannot use, found before sending; no
    // connection, or a command it could not build or send; anything after sending.
    {kFinsLibraryCode, 0x8101, 0x8103, kNotSent},
    {kFinsLibraryCode, 0x8201, 0x8202, kNotSent},
    {kFinsLibraryCode, 0x8301, 0x8302, kNotSent},
    {kFinsLibraryCode, 0x8001, 0x8003, kLinkDown},
    {kFinsLibraryCode, 0x8701, 0x8702, kLinkDown},
    {kFinsLibraryCode, 0x8705, 0x8706, kLinkDown},
    {kFinsLibraryCode, 0xC000, 0xFFFF, kLinkDown},
    {kFinsLibraryCode, 0, kAll, kUnanswered},
};

}  // namespace

IoFailure ClassifyFailure(FailureSource source, std::uint32_t code) {
    for (const FailureClassRow& row : kRows)
        if (row.source == source && code >= row.first && code <= row.last) return row.failure;
    return kUnanswered;
}

}  // namespace hmi
