/*
 * Runs the client side of an OPC UA secure channel over a Transport. Open connects and has
 * OpenToken exchange an RSA-protected request and reply, from whose nonces DeriveKeys makes the
 * symmetric keys. Call then sends a request through SendSymmetric and collects the answer in
 * ReceiveSymmetric, renewing the token first when it is old enough. Outgoing chunks of both kinds
 * draw on one sequence counter. Failures in Open and Call end in Fail, which closes the transport
 * and wipes the keys, so a new Open is needed afterwards.
 */
#include "opcua/opcua_secure_channel.h"

#include <openssl/crypto.h>

#include "opcua/opcua_message_header.h"

namespace opcua {
namespace {

constexpr std::size_t kChunkHeader = 12;      // type, chunk kind, size, channel id
constexpr std::size_t kSymmetricHeader = 16;  // ... and the token id
constexpr std::size_t kSequenceHeader = 8;
constexpr std::size_t kNonceSize = 32;
constexpr std::size_t kMacSize = 32;
constexpr std::size_t kAesBlock = 16;
constexpr std::size_t kKeySize = 32;
// OAEP with SHA-1 takes two 20-byte hashes and 2 bytes from each RSA block, so a 256-byte block
// carries 214 bytes of plain text.
constexpr std::size_t kOaepSha1Overhead = 42;
// After this value sequence numbers start again below 1024.
constexpr std::uint32_t kSequenceWrap = 4294966271u;

struct SymmetricChunk {
    std::uint32_t request_id = 0;
    std::size_t body_begin = 0;
    std::size_t body_end = 0;
};

[[noreturn]] void Refuse(StatusCode code) { throw Error(code); }

}  // namespace

void SecureChannel::Keys::Wipe() {
    crypto::Wipe(signing);
    crypto::Wipe(encrypting);
    crypto::Wipe(iv);
}

SecureChannel::~SecureChannel() { Close(); }

// Token id and lifetime are left as they were, so TokenExpired still answers for the last token
// after a failure. Open resets them.
void SecureChannel::Fail() {
    transport_.Close();
    client_keys_.Wipe();
    server_keys_.Wipe();
    previous_server_keys_.Wipe();
}

// Starts from a clean slate so that no token or sequence number of an earlier connection is
// carried over; request_id_ alone keeps counting. Missing certificates or keys are refused before
// anything is connected.
void SecureChannel::Open(const std::string& url, const ChannelSecurity& security, std::uint32_t requested_lifetime_ms,
                         std::uint32_t buffer_size, Deadline deadline) {
    security_ = security;
    requested_lifetime_ms_ = requested_lifetime_ms;
    channel_id_ = 0;
    token_id_ = 0;
    previous_token_id_ = 0;
    lifetime_ms_ = 0;
    send_sequence_ = 0;
    receive_sequence_ = 0;
    have_receive_sequence_ = false;
    if (Secured() && (!security.client_certificate || !security.client_key || !security.server_certificate))
        Refuse(status::BadSecurityChecksFailed);
    try {
        transport_.Open(url, buffer_size, deadline);
        OpenToken(false, deadline);
    } catch (...) {
        Fail();
        throw;
    }
}

// Does nothing once the transport is closed, so the destructor may follow an explicit Close or a
// failure. The grace period bounds the time spent on the farewell message, and no answer is
// awaited.
void SecureChannel::Close() {
    if (!transport_.IsOpen()) return;
    try {
        BinaryWriter request;
        BeginRequest(request, encoding::CloseSecureChannelRequest, NodeId{}, ++request_id_, 0);
        SendSymmetric("CLO", request.bytes(), request_id_, std::chrono::steady_clock::now() + kCloseGrace);
    } catch (const Error&) {
        // The connection goes anyway; the server drops the channel with it.
    }
    Fail();
}

// request_sent_ turns true once SendSymmetric has returned for the last chunk. An exception from
// the renewal or the sending leaves it false, while one from the receiving leaves it true, which
// is how a caller tells the two apart.
ByteString SecureChannel::Call(const ByteString& request, Deadline deadline) {
    request_sent_ = false;
    if (!transport_.IsOpen()) Refuse(status::BadSecureChannelClosed);
    try {
        const auto age = std::chrono::steady_clock::now() - token_start_;
        // Renewal is due after three quarters of the lifetime: a token of 3600000 ms is replaced
        // from 2700000 ms on. It happens only inside a Call, so a channel left idle can outlive
        // its token. A lifetime of 0 turns renewal off.
        if (lifetime_ms_ > 0 && age >= std::chrono::milliseconds(lifetime_ms_) * 3 / 4) OpenToken(true, deadline);
        const std::uint32_t request_id = ++request_id_;
        SendSymmetric("MSG", request, request_id, deadline);
        request_sent_ = true;
        return ReceiveSymmetric(request_id, deadline);
    } catch (...) {
        Fail();
        throw;
    }
}

bool SecureChannel::DiscardIdleInput() {
    if (transport_.DiscardIdleInput()) return true;
    Fail();
    return false;
}

bool SecureChannel::TokenExpired() const {
    return lifetime_ms_ > 0 &&
           std::chrono::steady_clock::now() - token_start_ >= std::chrono::milliseconds(lifetime_ms_);
}

// Numbers start at 1. Once 4294966271 has been used the counter returns to 0 and the next number
// is 1, below the 1024 that a receiver accepts after the wrap.
std::uint32_t SecureChannel::NextSequence() {
    if (send_sequence_ >= kSequenceWrap) send_sequence_ = 0;
    return ++send_sequence_;
}

// The first number is taken as it comes, since the server chooses where to start. After that it
// must be one higher than the last, or below 1024 once the last has reached kSequenceWrap.
void SecureChannel::CheckSequence(std::uint32_t sequence) {
    const bool next = sequence == receive_sequence_ + 1 || (receive_sequence_ >= kSequenceWrap && sequence < 1024);
    if (have_receive_sequence_ && !next) Refuse(status::BadSequenceNumberInvalid);
    have_receive_sequence_ = true;
    receive_sequence_ = sequence;
}

// Serves both the first token and a renewal; the flag changes the request type and whether the
// channel id must match. Members are replaced only after the reply has passed the checks.
void SecureChannel::OpenToken(bool renew, Deadline deadline) {
    ByteString client_nonce = Secured() ? crypto::RandomBytes(kNonceSize) : ByteString{};
    BinaryWriter request;
    const std::uint32_t request_id = ++request_id_;
    BeginRequest(request, encoding::OpenSecureChannelRequest, NodeId{}, request_id, 0);
    request.U32(0);  // protocol version
    request.U32(renew ? 1 : 0);
    request.U32(static_cast<std::uint32_t>(security_.mode));
    request.Bytes(client_nonce);
    request.U32(requested_lifetime_ms_);
    transport_.Send(AsymmetricChunk(request.bytes(), request_id), deadline);

    Chunk reply = transport_.Receive(deadline);
    // The reply has to fit in one final chunk; there is no reassembly for this message type.
    if (!reply.Is("OPN") || reply.final != 'F') Refuse(status::BadCommunicationError);
    ByteString plain = OpenAsymmetricChunk(reply);
    BinaryReader reader(plain);
    CheckSequence(reader.U32());
    if (reader.U32() != request_id) Refuse(status::BadUnexpectedError);
    if (const StatusCode result = BeginResponse(reader, encoding::OpenSecureChannelResponse); IsBad(result))
        Refuse(result);
    reader.U32();  // protocol version
    const std::uint32_t channel_id = reader.U32();
    const std::uint32_t token_id = reader.U32();
    reader.I64();  // created at
    const std::uint32_t lifetime = reader.U32();
    ByteString server_nonce = reader.Bytes();
    // A renewal must stay on the same channel, whereas the first reply is what assigns the id.
    if (renew && channel_id != channel_id_) Refuse(status::BadSecureChannelIdInvalid);
    if (Secured() && server_nonce.size() != kNonceSize) Refuse(status::BadNonceInvalid);

    // The old server keys are kept because chunks secured with the old token may still arrive. Old
    // client keys are not needed, as sending switches to the new token at once. On the first open
    // this stores id 0, which OpenSymmetricChunk takes as no previous token.
    previous_token_id_ = token_id_;
    previous_server_keys_.Wipe();
    previous_server_keys_ = std::move(server_keys_);
    server_keys_ = Keys{};
    channel_id_ = channel_id;
    token_id_ = token_id;
    lifetime_ms_ = lifetime;
    // The lifetime is measured from the arrival of the reply on the local steady clock. The
    // server's creation time is skipped, so differing clocks do not matter.
    token_start_ = std::chrono::steady_clock::now();
    // Must come after the move above, because it overwrites server_keys_ and the old set would be
    // lost.
    if (Secured()) DeriveKeys(client_nonce, server_nonce);
    crypto::Wipe(client_nonce);
    crypto::Wipe(server_nonce);
    crypto::Wipe(plain);
}

// Each direction gets 80 bytes, cut into 32 for signing, 32 for encrypting and 16 for the initial
// vector. The order of the nonces is what separates the directions: server nonce first for what
// the client sends, client nonce first for what it receives. Exchanging them would make both
// sides' keys disagree.
void SecureChannel::DeriveKeys(const ByteString& client_nonce, const ByteString& server_nonce) {
    const auto split = [](ByteString material, Keys& keys) {
        keys.Wipe();
        keys.signing.assign(material.begin(), material.begin() + kKeySize);
        keys.encrypting.assign(material.begin() + kKeySize, material.begin() + 2 * kKeySize);
        keys.iv.assign(material.begin() + 2 * kKeySize, material.end());
        crypto::Wipe(material);
    };
    split(crypto::PSha256(server_nonce, client_nonce, 2 * kKeySize + kAesBlock), client_keys_);
    split(crypto::PSha256(client_nonce, server_nonce, 2 * kKeySize + kAesBlock), server_keys_);
}

// Builds the complete chunk for the token request. The headers stay readable, while everything
// from plain_begin on, starting with the sequence header, is signed and then encrypted.
ByteString SecureChannel::AsymmetricChunk(const ByteString& body, std::uint32_t request_id) {
    BinaryWriter chunk;
    chunk.Raw("OPNF", 4);
    chunk.U32(0);
    chunk.U32(channel_id_);
    chunk.String(Secured() ? kPolicyBasic256Sha256 : kPolicyNone);
    if (Secured()) {
        chunk.Bytes(security_.client_certificate->der());
        chunk.Bytes(security_.server_certificate->Thumbprint());
    } else {
        chunk.NullString();
        chunk.NullString();
    }
    const std::size_t plain_begin = chunk.size();
    chunk.U32(NextSequence());
    chunk.U32(request_id);
    chunk.Raw(body.data(), body.size());
    if (!Secured()) {
        chunk.PatchU32(4, static_cast<std::uint32_t>(chunk.size()));
        return std::move(chunk.bytes());
    }

    // Two keys set the sizes here: the server's public key encrypts and gives the block size, the
    // client's key signs and gives the signature size. They may differ in length.
    const std::size_t cipher_block = security_.server_certificate->key_bytes();
    const std::size_t plain_block = cipher_block - kOaepSha1Overhead;
    const std::size_t signature_size = crypto::KeyBytes(security_.client_key);
    // Above 256 bytes per block the padding can exceed 255, so its size needs a second byte.
    const bool extra_padding = cipher_block > 256;
    const std::size_t used = chunk.size() - plain_begin + 1 + (extra_padding ? 1 : 0) + signature_size;
    // With 256-byte keys and a 132-byte body, used is 8 + 132 + 1 + 256 = 397. That is 183 past a
    // multiple of 214, so padding is 31 and the total of 428 fills two blocks, or 512 bytes
    // encrypted.
    const std::size_t padding = (plain_block - used % plain_block) % plain_block;
    // Writes padding + 1 bytes, the size byte and the padding itself, which all hold the same low
    // byte.
    for (std::size_t i = 0; i <= padding; ++i) chunk.U8(static_cast<std::uint8_t>(padding));
    if (extra_padding) chunk.U8(static_cast<std::uint8_t>(padding >> 8));
    const std::size_t plain_size = chunk.size() - plain_begin + signature_size;
    // The signature covers the header, so the size field must already hold the final encrypted
    // length before signing.
    chunk.PatchU32(4, static_cast<std::uint32_t>(plain_begin + plain_size / plain_block * cipher_block));
    const ByteString signature = crypto::RsaSha256Sign(security_.client_key, chunk.bytes().data(), chunk.size());
    chunk.Raw(signature.data(), signature.size());
    ByteString sealed(chunk.bytes().begin(), chunk.bytes().begin() + static_cast<std::ptrdiff_t>(plain_begin));
    const ByteString encrypted = crypto::RsaOaepEncrypt(security_.server_certificate->public_key(),
                                                        chunk.bytes().data() + plain_begin, plain_size);
    sealed.insert(sealed.end(), encrypted.begin(), encrypted.end());
    crypto::Wipe(chunk.bytes());
    return sealed;
}

// Returns the plain bytes from the sequence header on, in secured and unsecured mode alike, with
// padding and signature removed.
ByteString SecureChannel::OpenAsymmetricChunk(const Chunk& chunk) {
    BinaryReader reader(chunk.bytes);
    reader.Skip(kChunkHeader);
    const std::string policy = reader.String();
    const ByteString sender = reader.Bytes();
    const ByteString thumbprint = reader.Bytes();
    if (policy != (Secured() ? kPolicyBasic256Sha256 : kPolicyNone)) Refuse(status::BadSecurityPolicyRejected);
    const std::size_t begin = reader.position();
    if (!Secured()) return ByteString(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(begin), chunk.bytes.end());

    // The sender may append its issuers after its own certificate.
    const ByteString& expected = security_.server_certificate->der();
    if (sender.size() < expected.size() || !std::equal(expected.begin(), expected.end(), sender.begin()))
        Refuse(status::BadCertificateInvalid);
    if (thumbprint != security_.client_certificate->Thumbprint()) Refuse(status::BadCertificateInvalid);
    ByteString plain =
        crypto::RsaOaepDecrypt(security_.client_key, chunk.bytes.data() + begin, chunk.bytes.size() - begin);
    // The mirror of AsymmetricChunk: the server signed, so its key gives the signature length, and
    // the data was encrypted for the client, whose key decides on the extra padding byte.
    const std::size_t signature_size = security_.server_certificate->key_bytes();
    const bool extra_padding = crypto::KeyBytes(security_.client_key) > 256;
    const std::size_t trailer = signature_size + 1 + (extra_padding ? 1 : 0);
    // Guarantees room for the sequence header, the padding size and the signature, so the
    // subtractions below cannot wrap.
    if (plain.size() < kSequenceHeader + trailer) Refuse(status::BadSecurityChecksFailed);
    std::size_t end = plain.size() - signature_size;
    // The signature was made over the plain headers followed by the decrypted part, so the two are
    // joined again to check it.
    ByteString signed_bytes(chunk.bytes.begin(), chunk.bytes.begin() + static_cast<std::ptrdiff_t>(begin));
    signed_bytes.insert(signed_bytes.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(end));
    const bool valid = crypto::RsaSha256Verify(security_.server_certificate->public_key(), signed_bytes.data(),
                                               signed_bytes.size(), plain.data() + end, signature_size);
    crypto::Wipe(signed_bytes);
    if (!valid) Refuse(status::BadSecurityChecksFailed);
    std::size_t padding = 0;
    // The high byte comes last, after the low one. Padding of 300 ends in 0x2C 0x01, read as 256 +
    // 44.
    if (extra_padding) padding = static_cast<std::size_t>(plain[--end]) << 8;
    const std::uint8_t low = plain[end - 1];
    padding |= low;
    if (padding + 1 > end - kSequenceHeader) Refuse(status::BadSecurityChecksFailed);
    for (std::size_t i = end - 1 - padding; i < end; ++i)
        if (plain[i] != low) Refuse(status::BadSecurityChecksFailed);
    plain.resize(end - 1 - padding);
    return plain;
}

// Splits the body into chunks that share one request id and take a new sequence number each.
void SecureChannel::SendSymmetric(const char* type, const ByteString& body, std::uint32_t request_id,
                                  Deadline deadline) {
    const std::size_t limit = transport_.send_chunk_size();
    // The secured size is rounded down to whole AES blocks before the sequence header, the MAC and
    // the padding size byte are taken off. A limit of 8192 leaves 8135 bytes of body, or 8168 when
    // unsecured.
    const std::size_t max_body =
        Secured() ? (limit - kSymmetricHeader) / kAesBlock * kAesBlock - kSequenceHeader - kMacSize - 1
                  : limit - kSymmetricHeader - kSequenceHeader;
    // An empty body still needs one final chunk. 20000 bytes at 8135 each make 3.
    const std::size_t chunks = body.empty() ? 1 : (body.size() + max_body - 1) / max_body;
    const TransportLimits& peer = transport_.peer();
    // Checked before the first chunk goes out, so an oversized request never leaves a partial
    // message behind. A peer limit of 0 means none.
    if ((peer.max_message != 0 && body.size() > peer.max_message) || (peer.max_chunks != 0 && chunks > peer.max_chunks))
        Refuse(status::BadTcpMessageTooLarge);
    for (std::size_t index = 0; index < chunks; ++index) {
        const std::size_t offset = index * max_body;
        const std::size_t size = std::min(max_body, body.size() - offset);
        BinaryWriter chunk;
        chunk.Raw(type, 3);
        chunk.U8(index + 1 == chunks ? 'F' : 'C');
        chunk.U32(0);
        chunk.U32(channel_id_);
        chunk.U32(token_id_);
        chunk.U32(NextSequence());
        chunk.U32(request_id);
        chunk.Raw(body.data() + offset, size);
        if (Secured()) {
            const std::size_t used = kSequenceHeader + size + 1 + kMacSize;
            // A 100-byte piece uses 8 + 100 + 1 + 32 = 141 bytes, so padding is 3 and four bytes
            // of value 3 bring it to 144.
            const std::size_t padding = (kAesBlock - used % kAesBlock) % kAesBlock;
            for (std::size_t i = 0; i <= padding; ++i) chunk.U8(static_cast<std::uint8_t>(padding));
            // The MAC covers the size field, so its own 32 bytes are counted in advance.
            // Encryption keeps the length.
            chunk.PatchU32(4, static_cast<std::uint32_t>(chunk.size() + kMacSize));
            const ByteString mac = crypto::HmacSha256(client_keys_.signing, chunk.bytes().data(), chunk.size());
            chunk.Raw(mac.data(), mac.size());
            // The first 16 bytes stay readable because the receiver picks its keys by the token id
            // in them.
            crypto::Aes256Cbc(true, client_keys_.encrypting, client_keys_.iv, chunk.bytes().data() + kSymmetricHeader,
                              chunk.size() - kSymmetricHeader);
        } else {
            chunk.PatchU32(4, static_cast<std::uint32_t>(chunk.size()));
        }
        transport_.Send(chunk.bytes(), deadline);
    }
}

// Joins the bodies of the chunks that answer request_id until a final one arrives. The own limits
// on chunk count and message size bound what a server can make the client hold.
ByteString SecureChannel::ReceiveSymmetric(std::uint32_t request_id, Deadline deadline) {
    const TransportLimits& own = transport_.own();
    ByteString message;
    for (std::size_t count = 1;; ++count) {
        Chunk chunk = transport_.Receive(deadline);
        if (!chunk.Is("MSG")) Refuse(status::BadCommunicationError);
        if (count > own.max_chunks) Refuse(status::BadTcpMessageTooLarge);
        std::size_t body_begin = 0;
        ByteString plain = OpenSymmetricChunk(chunk, body_begin);
        // Points at the 8 bytes just before the body, which hold the sequence number and the
        // request id.
        BinaryReader reader(plain.data() + body_begin - kSequenceHeader, kSequenceHeader);
        const std::uint32_t sequence = reader.U32();
        // A late or repeated answer to an earlier request is no answer to this one.
        if (reader.U32() != request_id) {
            --count;
            continue;
        }
        CheckSequence(sequence);
        if (chunk.final == 'A') {
            BinaryReader abort(plain.data() + body_begin, plain.size() - body_begin);
            const StatusCode code = abort.U32();
            // An abort body starts with the server's reason. A code that is not bad is replaced,
            // so that an abort still surfaces as an error.
            Refuse(IsBad(code) ? code : status::BadCommunicationError);
        }
        if (message.size() + plain.size() - body_begin > own.max_message) Refuse(status::BadTcpMessageTooLarge);
        message.insert(message.end(), plain.begin() + static_cast<std::ptrdiff_t>(body_begin), plain.end());
        if (chunk.final == 'F') return message;
        if (chunk.final != 'C') Refuse(status::BadCommunicationError);
    }
}

// Works on a copy and decrypts it in place. The result still contains its headers; body_begin
// tells where the body starts.
ByteString SecureChannel::OpenSymmetricChunk(const Chunk& chunk, std::size_t& body_begin) {
    ByteString bytes = chunk.bytes;
    BinaryReader header(bytes);
    header.Skip(8);
    if (header.U32() != channel_id_) Refuse(status::BadSecureChannelIdInvalid);
    const std::uint32_t token = header.U32();
    const Keys* keys = nullptr;
    if (token == token_id_)
        keys = &server_keys_;
    else if (previous_token_id_ != 0 && token == previous_token_id_)
        keys = &previous_server_keys_;
    else
        Refuse(status::BadSecurityChecksFailed);
    // A chunk under the current token shows that the server has switched, so the previous keys are
    // given up and later chunks with the old token are refused.
    if (token == token_id_ && previous_token_id_ != 0) {
        previous_token_id_ = 0;
        previous_server_keys_.Wipe();
    }

    std::size_t end = bytes.size();
    if (Secured()) {
        // Decryption needs whole blocks, and the minimum length keeps the offsets below from
        // wrapping.
        if (end < kSymmetricHeader + kSequenceHeader + 1 + kMacSize || (end - kSymmetricHeader) % kAesBlock != 0)
            Refuse(status::BadSecurityChecksFailed);
        crypto::Aes256Cbc(false, keys->encrypting, keys->iv, bytes.data() + kSymmetricHeader, end - kSymmetricHeader);
        // The MAC is calculated over the headers and the decrypted bytes, and is checked before
        // the padding is looked at. CRYPTO_memcmp takes the same time wherever the first
        // difference lies.
        const ByteString mac = crypto::HmacSha256(keys->signing, bytes.data(), end - kMacSize);
        if (CRYPTO_memcmp(mac.data(), bytes.data() + end - kMacSize, kMacSize) != 0)
            Refuse(status::BadSecurityChecksFailed);
        end -= kMacSize;
        const std::uint8_t padding = bytes[end - 1];
        // The padding may not reach into the sequence header. A last byte of 3 removes four bytes,
        // itself included.
        if (static_cast<std::size_t>(padding) + 1 > end - kSymmetricHeader - kSequenceHeader)
            Refuse(status::BadSecurityChecksFailed);
        for (std::size_t i = end - 1 - padding; i < end; ++i)
            if (bytes[i] != padding) Refuse(status::BadSecurityChecksFailed);
        end -= static_cast<std::size_t>(padding) + 1;
    }
    // Matters for unsecured chunks, whose length has not been checked up to here.
    if (end < kSymmetricHeader + kSequenceHeader) Refuse(status::BadDecodingError);
    bytes.resize(end);
    body_begin = kSymmetricHeader + kSequenceHeader;
    return bytes;
}

}  // namespace opcua
