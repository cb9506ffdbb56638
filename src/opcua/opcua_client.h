#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "opcua/opcua_crypto.h"
#include "opcua/opcua_secure_channel.h"
#include "opcua/opcua_services.h"
#include "opcua/opcua_types.h"

namespace opcua {

struct ClientConfig {
    std::string endpoint_url;
    MessageSecurityMode mode = MessageSecurityMode::None;
    std::string application_uri = "urn:rididod:hmi";
    // Time allowed for each request, connecting included.
    std::uint32_t timeout_ms = 5000;
    // Security token lifetime asked of the server; the token is renewed at three quarters of it.
    std::uint32_t token_lifetime_ms = 3600000;
    // Largest chunk each way; longer messages travel in several chunks.
    std::uint32_t buffer_size = 65536;
    // Session time-out asked of the server: a session left idle longer is closed by it.
    std::uint32_t session_timeout_ms = 60000;
};

// A client of one server over one secure channel and one session. Every call returns a status:
// Good, or the code of what failed (the channel is then closed and Connect must run again). A
// session idle for most of the time-out the server granted, or whose channel token ran out, may
// be gone on the server: the next call makes both anew before its request.
class Client {
public:
    explicit Client(ClientConfig config);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Our certificate and key and the one trusted server certificate (DER or PEM each), needed
    // for SignAndEncrypt. False when one does not parse or the key does not fit the certificate.
    bool SetSecurity(const ByteString& certificate, const ByteString& private_key, const ByteString& trusted_server);
    // A user-name login in place of the anonymous one; the password is kept only until it is sent,
    // so a later Connect needs it given again (else BadIdentityTokenInvalid).
    void SetUserName(const std::string& user_name, const std::string& password);

    StatusCode Connect();
    void Disconnect();
    bool IsConnected() const { return channel_.IsOpen() && session_active_; }
    // Whether the last Read, Write or Browse sent its request, and whether the server answered it
    // with the failed service result it returned. A request that was sent and not so answered
    // has an unknown outcome.
    bool request_sent() const { return request_sent_; }
    bool service_answered() const { return service_answered_; }
    // Why this client refused the login itself, in words, when the last Connect failed so (its
    // status is then BadSecurityPolicyRejected, as no server said); else empty.
    const std::string& own_refusal() const { return own_refusal_; }
    // The session time-out the server granted, in ms; 0 without a session.
    double session_timeout_ms() const { return session_timeout_ms_; }

    StatusCode Read(const std::vector<ReadValueId>& nodes, std::vector<DataValue>& values);
    StatusCode Write(const NodeId& node, const std::string& index_range, const Variant& value, StatusCode& result);
    StatusCode Browse(const NodeId& node, std::uint32_t max_references, BrowseResult& result);

    std::uint32_t token_id() const { return channel_.token_id(); }
    std::uint32_t token_lifetime_ms() const { return channel_.token_lifetime_ms(); }

private:
    template <typename Encode, typename Decode>
    StatusCode Call(std::uint32_t request_id, std::uint32_t response_id, Encode encode, Decode decode);
    // A service call of the open session, made anew first when it may be gone. Connecting uses
    // Call itself: the session it makes is never renewed while it is being made.
    template <typename Encode, typename Decode>
    StatusCode SessionCall(std::uint32_t request_id, std::uint32_t response_id, Encode encode, Decode decode);
    void ConnectOrThrow();
    EndpointDescription SelectEndpoint(const std::vector<EndpointDescription>& endpoints) const;
    void CreateAndActivate(const EndpointDescription& endpoint, const crypto::Certificate* server_certificate);
    // Activates the session on the open channel, our key proven over the server's latest nonce.
    void Activate();
    // After the server closed the connection: the session on a new one, so that the server keeps
    // no orphan; a new session when it no longer has the old. The failure, else Good.
    StatusCode Reopen();
    ByteString IdentityToken(const EndpointDescription& endpoint, const crypto::Certificate* server_certificate,
                             const ByteString& server_nonce, std::uint32_t& encoding_id);
    [[noreturn]] void RefuseLogin(std::string why);
    Deadline NextDeadline() const;
    // Makes the session anew when it may have timed out on the server; the failure, else Good.
    StatusCode RenewStaleSession();

    ClientConfig config_;
    std::unique_ptr<crypto::Certificate> certificate_;
    crypto::KeyPointer private_key_;
    std::unique_ptr<crypto::Certificate> trusted_server_;
    // The server's certificate from its endpoint, which the open channel encrypts to.
    std::unique_ptr<crypto::Certificate> server_certificate_;
    std::string user_name_;
    std::string password_;
    bool has_password_ = false;
    std::string own_refusal_;
    SecureChannel channel_;
    NodeId authentication_token_;
    EndpointDescription endpoint_;
    ByteString server_nonce_;
    bool session_active_ = false;
    std::uint32_t request_handle_ = 0;
    bool request_sent_ = false;
    bool service_answered_ = false;
    double session_timeout_ms_ = 0;
    std::chrono::steady_clock::time_point last_answer_;
};

}  // namespace opcua
