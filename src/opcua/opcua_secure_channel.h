#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "opcua/opcua_crypto.h"
#include "opcua/opcua_transport.h"

namespace opcua {

inline constexpr char kPolicyNone[] = "http://opcfoundation.org/UA/SecurityPolicy#None";
inline constexpr char kPolicyBasic256Sha256[] = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";

// How long a closing session or channel waits for its answer.
inline constexpr std::chrono::milliseconds kCloseGrace{500};

enum class MessageSecurityMode : std::uint32_t { None = 1, Sign = 2, SignAndEncrypt = 3 };

// What secures a channel: for SignAndEncrypt, our certificate and key and the server's
// certificate (already trusted by the caller).
struct ChannelSecurity {
    MessageSecurityMode mode = MessageSecurityMode::None;
    const crypto::Certificate* client_certificate = nullptr;
    EVP_PKEY* client_key = nullptr;
    const crypto::Certificate* server_certificate = nullptr;
};

// A secure channel over one connection: messages split into chunks both ways, signed and
// encrypted under Basic256Sha256 when asked, sequence numbers checked, and the security token
// renewed before its lifetime ends. Any failure raises Error and leaves the channel unusable.
class SecureChannel {
public:
    SecureChannel() = default;
    ~SecureChannel();
    SecureChannel(const SecureChannel&) = delete;
    SecureChannel& operator=(const SecureChannel&) = delete;

    void Open(const std::string& url, const ChannelSecurity& security, std::uint32_t requested_lifetime_ms,
              std::uint32_t buffer_size, Deadline deadline);
    // Sends one encoded service request and returns the encoded response.
    ByteString Call(const ByteString& request, Deadline deadline);
    // Sends CloseSecureChannel (best effort) and closes the connection.
    void Close();
    bool IsOpen() const { return transport_.IsOpen(); }
    // Reads away what came between answers; false, and the channel closed, when the peer closed it.
    bool DiscardIdleInput();
    // Whether the last Call sent its request; when it then failed, the server may have acted on it.
    bool request_sent() const { return request_sent_; }

    std::uint32_t token_lifetime_ms() const { return lifetime_ms_; }
    // Whether the token's lifetime has passed: the server has then dropped the channel.
    bool TokenExpired() const;
    std::uint32_t token_id() const { return token_id_; }

private:
    struct Keys {
        ByteString signing;
        ByteString encrypting;
        ByteString iv;
        void Wipe();
    };

    bool Secured() const { return security_.mode == MessageSecurityMode::SignAndEncrypt; }
    void OpenToken(bool renew, Deadline deadline);
    void DeriveKeys(const ByteString& client_nonce, const ByteString& server_nonce);
    ByteString AsymmetricChunk(const ByteString& body, std::uint32_t request_id);
    ByteString OpenAsymmetricChunk(const Chunk& chunk);
    void SendSymmetric(const char* type, const ByteString& body, std::uint32_t request_id, Deadline deadline);
    ByteString ReceiveSymmetric(std::uint32_t request_id, Deadline deadline);
    ByteString OpenSymmetricChunk(const Chunk& chunk, std::size_t& body_offset);
    void CheckSequence(std::uint32_t sequence);
    std::uint32_t NextSequence();
    void Fail();

    Transport transport_;
    ChannelSecurity security_;
    std::uint32_t requested_lifetime_ms_ = 0;
    std::uint32_t channel_id_ = 0;
    std::uint32_t token_id_ = 0;
    std::uint32_t previous_token_id_ = 0;
    std::uint32_t lifetime_ms_ = 0;
    std::chrono::steady_clock::time_point token_start_;
    std::uint32_t send_sequence_ = 0;
    std::uint32_t receive_sequence_ = 0;
    bool have_receive_sequence_ = false;
    std::uint32_t request_id_ = 0;
    Keys client_keys_;
    Keys server_keys_;
    Keys previous_server_keys_;
    bool request_sent_ = false;
};

}  // namespace opcua
