/*
 * Talks to a PLC over one TCP connection held in a FinsContext. Connecting prepares the socket and
 * gets the node numbers from the server; after that each read or write parses the address text,
 * looks up its area row and goes out in chunks, each a command that waits for its own response.
 * FinsTransact does the exchange and reports failures through FinsRecordError, which counts them
 * and drops the connection when needed. Nothing locks the context, so calls on one context must
 * follow one another. Connecting leaves plc_mode at 0 while the area rows serve mode 2 only, so it
 * has to be set before the first transfer.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "comm/fins_client_p.h"

namespace {

constexpr std::uint8_t kCommTcp = 1;
constexpr int kTcpHeaderSize = 16;
// The length field of the TCP header counts what follows it: 8 bytes of command and error code,
// then the FINS header and body. The shortest body is the two-byte end code.
constexpr int kMinResponseLength = 8 + kFinsHeaderSize + 2;
constexpr int kMaxResponseLength = 8 + kFinsHeaderSize + kFinsMaxBody;

void Put32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t Get32(const std::uint8_t* in) {
    return std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
}

// Commands used here: 0 asks for the handshake, 1 answers it and 2 carries a FINS frame. The last
// word is the error code, 0 in requests.
void FillTcpHeader(std::uint8_t* out, std::uint32_t length, std::uint32_t command) {
    std::memcpy(out, "FINS", 4);
    Put32(out + 4, length);
    Put32(out + 8, command);
    Put32(out + 12, 0);
}

void FinsInitContext(FinsContext* context, int error_max) {
    std::memset(context, 0, sizeof *context);
    context->port = 9600;
    // Set before anything can fail, since FinsDisconnect closes whatever differs from
    // kNoTcpSocket.
    context->socket = hmi::platform::kNoTcpSocket;
    context->error_max = error_max;
}

// Tells FinsRecordError which codes end the connection. An incomplete response (0x8707 or 0x870C)
// is not among them, so the connection stays and FinsTransact can pass over the late answer during
// a later command.
bool IsFatal(int code) {
    if (code == kFinsTooManyErrors || code == kFinsTcpHeaderMalformed || code == kFinsSocketError) return true;
    if (code < 0x8A01 || code > 0x8A1E) return false;
    switch (code) {
    case 0x8A04:
    case 0x8A06:
    case 0x8A07:
    case 0x8A08:
    case 0x8A09:
    case 0x8A11:
    case 0x8A19:
    case 0x8A1A:
    case 0x8A1C: return false;
    default: return true;
    }
}

// Marks the failure on the context and drops the connection, as the handshake does on failure.
int FailConnect(FinsContext* context, int code, int* error) {
    context->error_changed = context->last_error != code;
    context->last_error = code;
    *error = code;
    FinsDisconnect(context);
    return code;
}

int Handshake(FinsContext* context, int* error) {
    std::uint8_t request[20];
    FillTcpHeader(request, 12, 0);
    Put32(request + 16, 0);  // client node 0: the server assigns one
    int socket_error = 0;
    if (FinsSend(context->socket, request, sizeof request, &socket_error) != static_cast<long>(sizeof request))
        return FailConnect(context, kFinsTcpHeaderNotSent, error);
    std::uint8_t reply[24];
    if (FinsRecvAll(context->socket, reply, sizeof reply, &socket_error) != static_cast<long>(sizeof reply))
        return FailConnect(context, kFinsTcpHeaderIncomplete, error);
    if (std::memcmp(reply, "FINS", 4) != 0 || Get32(reply + 4) != 16 || Get32(reply + 8) != 1 || Get32(reply + 12) != 0)
        return FailConnect(context, FinsTcpError(Get32(reply + 12)), error);
    // The node numbers arrive as big-endian words at 16 and 20, so the last byte of each is the
    // node. They replace the ones given by the caller and go into each later frame header.
    context->local_node = reply[19];
    context->remote_node = reply[23];
    context->last_error = 0;
    context->error_changed = false;
    *error = 0;
    return 0;
}

// Reads and writes pass their own codes for a missing or bad address. FinsDecodeAddress returns
// true on failure. Errors found here are returned without touching the context's error state.
int CheckTransfer(FinsContext* context, const char* text, const void* data, int no_text, int bad_text,
                  FinsAddress* address) {
    if (context == nullptr) return kFinsNoContext;
    if (text == nullptr) return no_text;
    if (data == nullptr) return kFinsNoData;
    if (context->comm_type != kCommTcp) return kFinsNotConnected;
    if (FinsDecodeAddress(text, address)) return bad_text;
    return 0;
}

// Word and count are big-endian: word 100, bit 0, count 269 gives 00 64 00 01 0D after the area
// code.
void PutAreaParameters(FinsCommand* command, int area_code, int word, int bit, int count) {
    command->body()[0] = static_cast<std::uint8_t>(area_code);
    command->body()[1] = static_cast<std::uint8_t>(word >> 8);
    command->body()[2] = static_cast<std::uint8_t>(word);
    command->body()[3] = static_cast<std::uint8_t>(bit);
    command->body()[4] = static_cast<std::uint8_t>(count >> 8);
    command->body()[5] = static_cast<std::uint8_t>(count);
}

constexpr int kParameterSize = 6;

// Reads or writes count elements of a row, split into chunks; bit rows count bit by bit.
int TransferArea(FinsContext* context, const FinsAreaRow& row, const FinsAddress& address, std::uint8_t* in,
                 const std::uint8_t* out, int count) {
    const bool bits = row.bits == 1;
    const int element_bytes = bits ? 1 : 2;
    // For words both limits give bodies of 540 bytes: 6 + 267 × 2 in a write command, 2 + 269 × 2
    // in a read response. Reading 600 words takes chunks of 269, 269 and 62.
    const int chunk_limit = out != nullptr ? kFinsWriteChunk : kFinsReadChunk;
    // Counted in bits for both kinds of row, so a run of bits crosses into the next word by
    // itself: W10.5 starts at 10 × 16 + 5 = 165, and 11 bits later 176 is word 11, bit 0. Dividing
    // first_address by 256 drops its lowest byte: 0x01C000 gives 448, so word 500 of a row
    // starting at 448 is sent as 500.
    int position = (row.first_address / 256 + (address.word - row.low)) * 16 + (bits ? address.bit : 0);
    for (int done = 0; done < count;) {
        const int chunk = count - done < chunk_limit ? count - done : chunk_limit;
        FinsCommand command;
        FinsFillHeader(context, &command, 0x01, out != nullptr ? 0x02 : 0x01);
        PutAreaParameters(&command, row.area_code, position / 16, position % 16, chunk);
        int body_length = kParameterSize;
        if (out != nullptr) {
            std::memcpy(command.body() + kParameterSize, out + done * element_bytes,
                        static_cast<std::size_t>(chunk * element_bytes));
            body_length += chunk * element_bytes;
        }
        // On failure the chunks already done stay done, written in the PLC or stored in `in`, and
        // the code does not say how many.
        if (const int code = FinsTransact(context, &command, &body_length, true)) return code;
        const int expected = out != nullptr ? 2 : 2 + chunk * element_bytes;
        if (body_length != expected) return kFinsBadBodyLength;
        for (int k = 0; out == nullptr && k < chunk * element_bytes; ++k)
            in[done * element_bytes + k] = bits ? command.body()[2 + k] & 0x01 : command.body()[2 + k];
        done += chunk;
        position += bits ? chunk : chunk * 16;
    }
    return 0;
}

int Read(FinsContext* context, const char* text, std::uint8_t* data, int count, int bits) {
    // Nothing to move counts as success, even without a context or connection.
    if (count == 0) return 0;
    FinsAddress address;
    if (const int code = CheckTransfer(context, text, data, kFinsNoReadAddress, kFinsBadReadAddress, &address))
        return code;
    const FinsAreaRow* row = FinsFindArea(context, address, bits, kFinsRead, false);
    if (row == nullptr) return kFinsNoReadArea;
    return TransferArea(context, *row, address, data, nullptr, count);
}

int Write(FinsContext* context, const char* text, const std::uint8_t* data, int count, int bits) {
    if (count == 0) return 0;
    FinsAddress address;
    if (const int code = CheckTransfer(context, text, data, kFinsNoWriteAddress, kFinsBadWriteAddress, &address))
        return code;
    const FinsAreaRow* row = FinsFindArea(context, address, bits, kFinsWrite, false);
    if (row == nullptr) return kFinsNoWriteArea;
    return TransferArea(context, *row, address, nullptr, data, count);
}

}  // namespace

FinsContext* FinsConnectTcp(const char* address, int port, std::uint8_t local_net, std::uint8_t local_node,
                            std::uint8_t local_unit, std::uint8_t remote_net, std::uint8_t remote_node,
                            std::uint8_t remote_unit, int* error, int error_max) {
    int ignored = 0;
    if (error == nullptr) error = &ignored;
    if (address == nullptr || address[0] == '\0') {
        *error = kFinsNoReadAddress;
        return nullptr;
    }
    auto* context = static_cast<FinsContext*>(std::malloc(sizeof(FinsContext)));
    if (context == nullptr) {
        *error = kFinsNoMemory;
        return nullptr;
    }
    FinsInitContext(context, error_max);
    context->local_net = local_net;
    context->local_node = local_node;
    context->local_unit = local_unit;
    context->remote_net = remote_net;
    context->remote_node = remote_node;
    context->remote_unit = remote_unit;
    context->comm_type = kCommTcp;
    // Ports outside 1024 to 65535 fall back to 9600, so 0 selects the default, but 502 becomes
    // 9600 as well.
    context->port = port < 1024 || port > 65535 ? 9600 : static_cast<std::uint16_t>(port);
    std::strncpy(context->address, address, sizeof context->address - 1);

    int socket_error = 0;
    // The steps run in order and stop at the first failure, with its cause left in socket_error.
    // From here on a failed context is still returned, and the caller frees it with FinsClose.
    context->socket = hmi::platform::OpenTcpSocket(&socket_error);
    if (context->socket == hmi::platform::kNoTcpSocket ||
        (socket_error = hmi::platform::SetTcpKeepAlive(context->socket)) != 0 ||
        // The FINS/TCP header and the frame go out in two sends; waiting to merge them would
        // cost a delayed acknowledgement on every command.
        (socket_error = hmi::platform::SetTcpNoDelay(context->socket)) != 0 ||
        (socket_error = hmi::platform::SetTcpTimeouts(context->socket, FinsThreadTimeout())) != 0 ||
        (socket_error = hmi::platform::BindTcpAnyLocal(context->socket)) != 0) {
        FailConnect(context, FinsSocketError(socket_error), error);
        return context;
    }
    std::uint32_t ipv4 = 0;
    if (!hmi::platform::ParseIpv4(context->address, &ipv4)) {
        FailConnect(context, kFinsNotIpv4, error);
        return context;
    }
    if (FinsConnectSocket(context->socket, ipv4, context->port, &socket_error) != 0) {
        FailConnect(context, FinsSocketError(socket_error), error);
        return context;
    }
    Handshake(context, error);
    return context;
}

void FinsClose(FinsContext* context) {
    if (context == nullptr) return;
    FinsDisconnect(context);
    std::free(context);
}

// May be called again, as the socket is then kNoTcpSocket. last_error stays readable, and
// comm_type 0 makes CheckTransfer refuse further transfers.
void FinsDisconnect(FinsContext* context) {
    if (context->socket != hmi::platform::kNoTcpSocket) {
        hmi::platform::SetTcpLingerOff(context->socket);
        hmi::platform::SetTcpTimeouts(context->socket, FinsThreadTimeout());
        hmi::platform::CloseTcpSocket(context->socket);
    }
    context->error_count = 0;
    context->comm_type = 0;
    context->socket = hmi::platform::kNoTcpSocket;
}

void FinsFillHeader(FinsContext* context, FinsCommand* command, std::uint8_t mrc, std::uint8_t src) {
    // Bytes 3 to 5 are the destination and 6 to 8 the source; a response carries them the other
    // way round. The sid wraps from 255 to 0.
    std::uint8_t* h = command->header();
    h[0] = 0x80;
    h[1] = 0x00;
    h[2] = 0x02;
    h[3] = context->remote_net;
    h[4] = context->remote_node;
    h[5] = context->remote_unit;
    h[6] = context->local_net;
    h[7] = context->local_node;
    h[8] = context->local_unit;
    h[9] = context->sid++;
    // Stops at 255 and bounds how far back FinsTransact will take a response for a late one.
    if (context->commands_sent < 0xFF) ++context->commands_sent;
    h[10] = mrc;
    h[11] = src;
}

// Returns the code to hand on, which may differ from the one given. With error_max 3 the fourth
// failure in a row becomes kFinsTooManyErrors and drops the connection; a success starts the count
// again. A negative error_max turns counting and dropping off. A failure that keeps the connection
// is only counted and leaves last_error as it was.
int FinsRecordError(FinsContext* context, int code) {
    if (code != 0 && context->comm_type != 0 && context->error_max >= 0) {
        if (++context->error_count > context->error_max) code = kFinsTooManyErrors;
        if (!IsFatal(code)) return code;
        context->error_count = 0;
        context->error_changed = context->last_error != code;
        context->last_error = code;
        FinsDisconnect(context);
        return code;
    }
    context->error_count = 0;
    context->error_changed = context->last_error != code;
    context->last_error = code;
    return code;
}

namespace {

// Whether a response header comes back along the route of the command sent.
bool RoutedBack(const std::uint8_t* r, const std::uint8_t* sent) {
    // 0x40 marks a response, so 0x80 comes back as 0xC0. Byte 2 is not compared.
    return r[0] == (sent[0] | 0x40) && r[1] == 0 && r[3] == sent[6] && r[4] == sent[7] && r[5] == sent[8] &&
           r[6] == sent[3] && r[7] == sent[4] && r[8] == sent[5];
}

}  // namespace

// The response overwrites the command's frame; body_length goes in as the size of the request and
// comes out as that of the response, end code included.
int FinsTransact(FinsContext* context, FinsCommand* command, int* body_length, bool response_expected) {
    if (context == nullptr) return kFinsNoContext;
    if (command == nullptr) return FinsRecordError(context, kFinsNoCommand);
    if (body_length == nullptr) return FinsRecordError(context, kFinsNoBodyLength);
    if (context->socket == hmi::platform::kNoTcpSocket) return FinsRecordError(context, kFinsNotConnected);
    if (context->comm_type != kCommTcp) return FinsRecordError(context, kFinsNoContext);
    if (*body_length < 0 || *body_length > kFinsMaxBody) return FinsRecordError(context, kFinsFrameTooLong);

    std::uint8_t tcp_header[kTcpHeaderSize];
    // 20 is 8 for the rest of the TCP header and 12 for the FINS header, so a read with six bytes
    // of parameters gives 26.
    FillTcpHeader(tcp_header, static_cast<std::uint32_t>(*body_length + 20), 2);
    int socket_error = 0;
    if (FinsSend(context->socket, tcp_header, kTcpHeaderSize, &socket_error) != kTcpHeaderSize)
        return FinsRecordError(context, kFinsTcpHeaderNotSent);
    std::uint8_t sent_header[kFinsHeaderSize];
    // Kept for the comparison below, because the response is received into the same frame.
    std::memcpy(sent_header, command->header(), kFinsHeaderSize);
    const long frame_length = kFinsHeaderSize + *body_length;
    const long sent = FinsSend(context->socket, command->frame, frame_length, &socket_error);
    if (sent < 0) return FinsRecordError(context, kFinsSendErrno + socket_error);
    if (sent != frame_length) return FinsRecordError(context, kFinsCommandNotSent);
    if (!response_expected) return 0;

    long expected = 0;
    // A late or repeated response to an earlier command of the connection is passed over.
    for (;;) {
        if (FinsRecvAll(context->socket, tcp_header, kTcpHeaderSize, &socket_error) != kTcpHeaderSize)
            return FinsRecordError(context, kFinsTcpHeaderIncomplete);
        // Bytes that cannot start a FINS/TCP header are skipped within the deadline.
        while (std::memcmp(tcp_header, "FINS", 4) != 0) {
            std::memmove(tcp_header, tcp_header + 1, kTcpHeaderSize - 1);
            if (FinsRecvAll(context->socket, tcp_header + kTcpHeaderSize - 1, 1, &socket_error) != 1)
                return FinsRecordError(context, kFinsTcpHeaderIncomplete);
        }
        const std::uint32_t length = Get32(tcp_header + 4);
        if (Get32(tcp_header + 8) != 2 || Get32(tcp_header + 12) != 0)
            return FinsRecordError(context, FinsTcpError(Get32(tcp_header + 12)));
        if (std::memcmp(tcp_header, "FINS", 4) != 0 || length >= 65536)
            return FinsRecordError(context, kFinsTcpHeaderMalformed);
        // Must come before the receive below, as it bounds what is written into the frame.
        if (length < kMinResponseLength || length > kMaxResponseLength)
            return FinsRecordError(context, kFinsFrameTooLong);
        expected = static_cast<long>(length) - 8;
        if (FinsRecvAll(context->socket, command->frame, expected, &socket_error) != expected)
            return FinsRecordError(context, kFinsResponseIncomplete);
        const std::uint8_t* r = command->frame;
        // Taken modulo 256: sent 2 and received 255 is 3 behind. With three commands sent, only 1
        // or 2 behind can belong to an earlier one; other distances leave the loop and are judged
        // below.
        const auto behind = static_cast<std::uint8_t>(sent_header[9] - r[9]);
        if (behind == 0 || behind >= context->commands_sent || !RoutedBack(r, sent_header)) break;
    }

    const std::uint8_t* r = command->frame;
    const bool answers =
        RoutedBack(r, sent_header) && r[9] == sent_header[9] && r[10] == sent_header[10] && r[11] == sent_header[11];
    if (!answers) {
        // Disconnecting first sets comm_type to 0, so FinsRecordError stores this code in
        // last_error instead of only counting it.
        FinsDisconnect(context);
        return FinsRecordError(context, kFinsUnansweredCommand);
    }
    *body_length = static_cast<int>(expected) - kFinsHeaderSize;
    if (*body_length < 2) return FinsRecordError(context, kFinsBadBodyLength);
    // The masks drop the upper bits: 11 03 gives 0x1103, while 00 40 gives 0 and counts as
    // success.
    return FinsRecordError(context, (command->body()[0] & 0x7F) * 256 + (command->body()[1] & 0x3F));
}

int FinsReadBits(FinsContext* context, const char* address, std::uint8_t* bits, int count) {
    return Read(context, address, bits, count, 1);
}

int FinsReadWords(FinsContext* context, const char* address, std::uint8_t* words, int count) {
    return Read(context, address, words, count, 16);
}

// The bytes are sent as given, without the mask to 0 or 1 that reading applies.
int FinsWriteBits(FinsContext* context, const char* address, const std::uint8_t* bits, int count) {
    return Write(context, address, bits, count, 1);
}

int FinsWriteWords(FinsContext* context, const char* address, const std::uint8_t* words, int count) {
    return Write(context, address, words, count, 16);
}
