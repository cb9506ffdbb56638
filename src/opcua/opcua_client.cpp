/*
 * Runs an OPC UA client session over a secure channel. Connect asks for the endpoints, picks one,
 * opens the final channel, then creates and activates a session; Read, Write and Browse go through
 * SessionCall, which first repairs a closed or stale connection and then hands over to Call.
 * Internally failures travel as Error and are turned into status codes at Connect, Reopen and
 * Call. The authentication token, the latest server nonce and the chosen endpoint are kept between
 * calls, because activating the session again on a new channel needs them.
 */
#include "opcua/opcua_client.h"

#include <chrono>

#include "opcua/opcua_message_header.h"

namespace opcua {
namespace {

constexpr char kRsaSha256[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr char kRsaOaep[] = "http://www.w3.org/2001/04/xmlenc#rsa-oaep";
constexpr std::size_t kSessionNonceSize = 32;

// The order matters: the signatures here cover the certificate first and the nonce after it, and
// both sides must join them alike.
ByteString Concatenate(const ByteString& first, const ByteString& second) {
    ByteString joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    return joined;
}

// Token policies whose password travels RSA-OAEP (SHA-1) encrypted.
bool EncryptsWithOaep(const std::string& policy) {
    return policy == kPolicyBasic256Sha256 || policy == "http://opcfoundation.org/UA/SecurityPolicy#Basic256" ||
           policy == "http://opcfoundation.org/UA/SecurityPolicy#Aes128_Sha256_RsaOaep";
}

}  // namespace

Client::Client(ClientConfig config) : config_(std::move(config)) {}

Client::~Client() {
    // Disconnect needs the channel and the token still alive, so it runs in the destructor body,
    // before the members are destroyed.
    Disconnect();
    crypto::Wipe(password_);
}

// All or nothing: if any part fails to load, or the private key does not belong to the
// certificate, all three are dropped. ConnectOrThrow can therefore test certificate_ alone. A
// failed call also discards the material set before it.
bool Client::SetSecurity(const ByteString& certificate, const ByteString& private_key,
                         const ByteString& trusted_server) {
    certificate_ = crypto::Certificate::Load(certificate);
    private_key_ = crypto::LoadPrivateKey(private_key);
    trusted_server_ = crypto::Certificate::Load(trusted_server);
    const bool valid =
        certificate_ && private_key_ && trusted_server_ && crypto::KeyMatches(private_key_.get(), *certificate_);
    if (!valid) {
        certificate_.reset();
        private_key_.reset();
        trusted_server_.reset();
    }
    return valid;
}

void Client::SetUserName(const std::string& user_name, const std::string& password) {
    user_name_ = user_name;
    crypto::Wipe(password_);
    password_ = password;
    // A separate flag, so that an empty password still counts as one that was given.
    has_password_ = true;
}

// Counted from now, so each channel opening and each request gets the full timeout; a whole
// Connect may take several times as long.
Deadline Client::NextDeadline() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.timeout_ms);
}

// Whatever step fails, Disconnect removes what was half built, so a failed attempt leaves no open
// channel or token behind.
StatusCode Client::Connect() {
    try {
        ConnectOrThrow();
        return status::Good;
    } catch (const Error& error) {
        Disconnect();
        return error.code();
    } catch (const std::bad_alloc&) {
        Disconnect();
        return status::BadOutOfMemory;
    }
}

void Client::ConnectOrThrow() {
    // Besides closing an earlier session, this clears the authentication token, so that the
    // requests before session creation carry a null one.
    Disconnect();
    own_refusal_.clear();
    const bool secured = config_.mode == MessageSecurityMode::SignAndEncrypt;
    // Signing without encryption is not supported and is refused before anything is sent.
    if (config_.mode != MessageSecurityMode::None && !secured) throw Error(status::BadSecurityPolicyRejected);
    if (secured && !certificate_) throw Error(status::BadCertificateInvalid);

    // The endpoints are asked over an unsecured channel; a secured session gets a channel of its own.
    channel_.Open(config_.endpoint_url, ChannelSecurity{}, config_.token_lifetime_ms, config_.buffer_size,
                  NextDeadline());
    std::vector<EndpointDescription> endpoints;
    const StatusCode asked = Call(
        encoding::GetEndpointsRequest, encoding::GetEndpointsResponse,
        [&](BinaryWriter& writer) { EncodeGetEndpoints(writer, config_.endpoint_url); },
        [&](BinaryReader& reader) { endpoints = DecodeGetEndpoints(reader); });
    if (IsBad(asked)) throw Error(asked);
    const EndpointDescription endpoint = SelectEndpoint(endpoints);

    server_certificate_ = crypto::Certificate::Load(endpoint.server_certificate);
    if (secured) {
        channel_.Close();
        if (!server_certificate_) throw Error(status::BadCertificateInvalid);
        // The certificate came over the unsecured channel, so it is checked against the one given
        // to SetSecurity before the secured channel uses it.
        const StatusCode trust = crypto::CheckTrust(*server_certificate_, *trusted_server_);
        if (IsBad(trust)) throw Error(trust);
        ChannelSecurity security{MessageSecurityMode::SignAndEncrypt, certificate_.get(), private_key_.get(),
                                 server_certificate_.get()};
        channel_.Open(config_.endpoint_url, security, config_.token_lifetime_ms, config_.buffer_size, NextDeadline());
    }
    CreateAndActivate(endpoint, server_certificate_.get());
}

// Takes the first endpoint that fits in mode, policy and login type; the order is the server's.
// The error tells the two failures apart: a matching channel policy without the wanted login gives
// BadIdentityTokenInvalid, no matching policy gives BadSecurityPolicyRejected. IdentityToken
// relies on the result offering the wanted login.
EndpointDescription Client::SelectEndpoint(const std::vector<EndpointDescription>& endpoints) const {
    const std::string policy = config_.mode == MessageSecurityMode::None ? kPolicyNone : kPolicyBasic256Sha256;
    const UserTokenType wanted = user_name_.empty() ? UserTokenType::Anonymous : UserTokenType::UserName;
    bool policy_found = false;
    for (const EndpointDescription& endpoint : endpoints) {
        if (endpoint.mode != config_.mode || endpoint.security_policy_uri != policy) continue;
        policy_found = true;
        for (const UserTokenPolicy& token : endpoint.user_tokens)
            if (token.type == wanted) return endpoint;
    }
    throw Error(policy_found ? status::BadIdentityTokenInvalid : status::BadSecurityPolicyRejected);
}

// Creates the session, checks the server's proof when secured, stores what activation needs and
// then activates. The session counts as active only after all of that.
void Client::CreateAndActivate(const EndpointDescription& endpoint, const crypto::Certificate* server_certificate) {
    const bool secured = config_.mode == MessageSecurityMode::SignAndEncrypt;
    ByteString client_nonce = crypto::RandomBytes(kSessionNonceSize);
    CreateSessionResult session;
    StatusCode result = Call(
        encoding::CreateSessionRequest, encoding::CreateSessionResponse,
        [&](BinaryWriter& writer) {
            EncodeCreateSession(writer, config_.application_uri, config_.endpoint_url, client_nonce,
                                secured ? certificate_->der() : ByteString{}, config_.session_timeout_ms);
        },
        [&](BinaryReader& reader) { session = DecodeCreateSession(reader); });
    if (IsBad(result)) throw Error(result);

    if (secured) {
        // The server proves it holds its key by signing our certificate and nonce.
        const ByteString signed_bytes = Concatenate(certificate_->der(), client_nonce);
        // The session must show the same certificate as the endpoint did, otherwise the signature
        // would be checked against a key other than the one the trust check accepted.
        if (session.server_certificate != server_certificate->der() || session.signature_algorithm != kRsaSha256 ||
            !crypto::RsaSha256Verify(server_certificate->public_key(), signed_bytes.data(), signed_bytes.size(),
                                     session.signature.data(), session.signature.size()))
            throw Error(status::BadApplicationSignatureInvalid);
        // The nonce goes into our own signature and the encrypted password, so at least 32 bytes
        // are demanded.
        if (session.server_nonce.size() < kSessionNonceSize) throw Error(status::BadNonceInvalid);
    }
    crypto::Wipe(client_nonce);
    // A session that was created but not activated is still closed by Disconnect.
    authentication_token_ = session.authentication_token;
    endpoint_ = endpoint;
    crypto::Wipe(server_nonce_);
    // Must be stored before Activate, which signs this nonce and may encrypt the password together
    // with it.
    server_nonce_ = std::move(session.server_nonce);
    Activate();
    // Set only after Activate has returned: if it throws, SessionCall must not take the session
    // for a usable one.
    session_active_ = true;
    session_timeout_ms_ = session.revised_timeout_ms;
}

// Binds the session to the channel that is open now. It works from members alone, so both the
// first activation and the one in Reopen can use it.
void Client::Activate() {
    std::string signature_algorithm;
    ByteString signature;
    if (config_.mode == MessageSecurityMode::SignAndEncrypt) {
        // This mirrors the check on the server: here the client signs the server's certificate and
        // its latest nonce to prove that it holds its private key.
        const ByteString proof = Concatenate(server_certificate_->der(), server_nonce_);
        signature = crypto::RsaSha256Sign(private_key_.get(), proof.data(), proof.size());
        signature_algorithm = kRsaSha256;
    }
    std::uint32_t token_encoding = 0;
    ByteString token = IdentityToken(endpoint_, server_certificate_.get(), server_nonce_, token_encoding);
    ByteString next_nonce;
    const StatusCode result = Call(
        encoding::ActivateSessionRequest, encoding::ActivateSessionResponse,
        [&](BinaryWriter& writer) {
            EncodeActivateSession(writer, signature_algorithm, signature, token_encoding, token);
        },
        [&](BinaryReader& reader) { next_nonce = DecodeActivateSession(reader); });
    // Wiped before the result is looked at, so it also happens when the server refuses; the token
    // may hold the password in clear.
    crypto::Wipe(token);
    if (IsBad(result)) throw Error(result);
    // The next activation, on another channel, signs the nonce this one returned.
    crypto::Wipe(server_nonce_);
    server_nonce_ = std::move(next_nonce);
}

// Moves the existing session to a new channel without creating another: the authentication token
// and nonce are kept, and Activate uses them. If the server refuses that, the fallback is a full
// Connect. Only running out of memory skips the fallback.
StatusCode Client::Reopen() {
    try {
        channel_.Close();
        ChannelSecurity security;
        if (config_.mode == MessageSecurityMode::SignAndEncrypt)
            security = {MessageSecurityMode::SignAndEncrypt, certificate_.get(), private_key_.get(),
                        server_certificate_.get()};
        channel_.Open(config_.endpoint_url, security, config_.token_lifetime_ms, config_.buffer_size, NextDeadline());
        Activate();
        return status::Good;
    } catch (const Error&) {
        // The server no longer has the session, or would not take it on this channel.
    } catch (const std::bad_alloc&) {
        return status::BadOutOfMemory;
    }
    return Connect();
}

// Builds the encoded login for the chosen endpoint and sets encoding_id to the matching type. The
// refusals come before the password is read, so nothing secret is put into a buffer that will not
// be sent.
ByteString Client::IdentityToken(const EndpointDescription& endpoint, const crypto::Certificate* server_certificate,
                                 const ByteString& server_nonce, std::uint32_t& encoding_id) {
    const UserTokenType wanted = user_name_.empty() ? UserTokenType::Anonymous : UserTokenType::UserName;
    const UserTokenPolicy* policy = nullptr;
    // Keeps the first match. SelectEndpoint returned this endpoint only because such a policy
    // exists, so the pointer is set when the loop ends.
    for (const UserTokenPolicy& token : endpoint.user_tokens)
        if (!policy && token.type == wanted) policy = &token;
    BinaryWriter token;
    token.String(policy->policy_id);
    if (wanted == UserTokenType::Anonymous) {
        encoding_id = encoding::AnonymousIdentityToken;
        return std::move(token.bytes());
    }

    // A password never travels in clear: the token policy (or else the endpoint's) encrypts it,
    // or a token policy None leaves that to a signed and encrypted channel.
    const std::string& security =
        policy->security_policy_uri.empty() ? endpoint.security_policy_uri : policy->security_policy_uri;
    const bool in_channel = security == kPolicyNone;
    if (in_channel && config_.mode != MessageSecurityMode::SignAndEncrypt)
        RefuseLogin("服务器要求明文发送密码，而连接未加密：本机拒绝发送密码");
    if (!in_channel && (!EncryptsWithOaep(security) || !server_certificate))
        RefuseLogin("服务器要求的密码加密方式本机不支持：本机拒绝发送密码");
    // The password is spent by the first token that carries it. A later activation under a user
    // name stops here unless SetUserName was called again.
    if (!has_password_) throw Error(status::BadIdentityTokenInvalid);
    token.String(user_name_);
    encoding_id = encoding::UserNameIdentityToken;
    if (in_channel) {
        token.Bytes(ByteString(password_.begin(), password_.end()));
        // No encryption algorithm is named, because the password is protected by the channel and
        // not by the token.
        token.NullString();
        crypto::Wipe(password_);
        has_password_ = false;
        return std::move(token.bytes());
    }
    BinaryWriter secret;
    // Reserving the full size keeps the buffer from moving while it grows; a move would leave a
    // copy of the password in freed memory, out of reach of the wipe below.
    secret.bytes().reserve(4 + password_.size() + server_nonce.size());
    // The length covers password and nonce but not itself: a 6-byte password with a 32-byte nonce
    // gives 38, in a block of 42 bytes.
    secret.U32(static_cast<std::uint32_t>(password_.size() + server_nonce.size()));
    secret.Raw(password_.data(), password_.size());
    secret.Raw(server_nonce.data(), server_nonce.size());
    const ByteString encrypted =
        crypto::RsaOaepEncrypt(server_certificate->public_key(), secret.bytes().data(), secret.size());
    crypto::Wipe(secret.bytes());
    crypto::Wipe(password_);
    has_password_ = false;
    token.Bytes(encrypted);
    token.String(kRsaOaep);
    return std::move(token.bytes());
}

// The status code alone cannot say that this side refused, so the reason is kept in own_refusal_
// until the next ConnectOrThrow clears it.
void Client::RefuseLogin(std::string why) {
    own_refusal_ = std::move(why);
    throw Error(status::BadSecurityPolicyRejected);
}

// May be called in any state. The server is asked to close the session only if there is a token
// and an open channel; the reset of the local state follows in any case, so a second call finds
// nothing to close.
void Client::Disconnect() {
    if (channel_.IsOpen() && !authentication_token_.IsNull()) {
        try {
            BinaryWriter request;
            // kCloseGrace replaces the normal timeout both in the request and in the local
            // deadline, so a silent server delays closing by no more than that.
            BeginRequest(request, encoding::CloseSessionRequest, authentication_token_, ++request_handle_,
                         static_cast<std::uint32_t>(kCloseGrace.count()));
            request.Bool(true);  // delete subscriptions
            channel_.Call(request.bytes(), std::chrono::steady_clock::now() + kCloseGrace);
        } catch (const Error&) {
            // The channel closes below whatever the server said.
        }
    }
    authentication_token_ = NodeId{};
    crypto::Wipe(server_nonce_);
    session_active_ = false;
    session_timeout_ms_ = 0;
    channel_.Close();
}

// Connects afresh when the session may be about to lapse or the channel's token has expired.
// Without an active session it does nothing and reports Good, leaving it to Call to fail on a
// closed channel.
StatusCode Client::RenewStaleSession() {
    if (!session_active_) return status::Good;
    const auto idle = std::chrono::steady_clock::now() - last_answer_;
    // Renewing at three quarters leaves a margin: a session granted 60000 ms is replaced after
    // 45000 ms without an answer.
    const bool session_stale = idle >= std::chrono::duration<double, std::milli>(session_timeout_ms_ * 3 / 4);
    if (!session_stale && !channel_.TokenExpired()) return status::Good;
    const StatusCode renewed = Connect();
    // A failed renewal sent nothing of the request that needed it.
    request_sent_ = false;
    service_answered_ = false;
    return renewed;
}

// Sends one request and decodes its answer, with errors returned as codes. The two flags tell the
// outcomes apart: request_sent_ whether the request went out, service_answered_ whether the server
// itself replied with a bad status. A request that fails on the way leaves service_answered_
// false.
template <typename Encode, typename Decode>
StatusCode Client::Call(std::uint32_t request_id, std::uint32_t response_id, Encode encode, Decode decode) {
    request_sent_ = false;
    service_answered_ = false;
    try {
        if (!channel_.IsOpen()) return status::BadSecureChannelClosed;
        BinaryWriter request;
        BeginRequest(request, request_id, authentication_token_, ++request_handle_, config_.timeout_ms);
        encode(request);
        // The destructor copies the channel's answer on return and on throw alike, so
        // request_sent_ is right even when the call times out or breaks.
        struct SentFlag {
            const SecureChannel& channel;
            bool& sent;
            ~SentFlag() { sent = channel.request_sent(); }
        } flag{channel_, request_sent_};
        const ByteString response = channel_.Call(request.bytes(), NextDeadline());
        BinaryReader reader(response);
        const StatusCode result = BeginResponse(reader, response_id);
        // A bad status still counts as an answer, as it shows that the server is there;
        // RenewStaleSession measures idle time from here.
        last_answer_ = std::chrono::steady_clock::now();
        if (IsBad(result)) {
            service_answered_ = true;
            return result;
        }
        decode(reader);
        return status::Good;
    } catch (const Error& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        return status::BadOutOfMemory;
    }
}

// Repairs first, then sends once; the request itself is not repeated if it fails. The closed
// connection is handled before the age check, because Reopen can keep the session and its answers
// reset the idle time.
template <typename Encode, typename Decode>
StatusCode Client::SessionCall(std::uint32_t request_id, std::uint32_t response_id, Encode encode, Decode decode) {
    // A connection the server closed takes no request: a new one and a new session first.
    if (session_active_ && channel_.IsOpen() && !channel_.DiscardIdleInput()) {
        if (const StatusCode reopened = Reopen(); IsBad(reopened)) {
            // The attempts to reopen ran through Call and set these flags for their own requests;
            // the caller's request was never sent.
            request_sent_ = false;
            service_answered_ = false;
            return reopened;
        }
    }
    if (const StatusCode renewed = RenewStaleSession(); IsBad(renewed)) return renewed;
    return Call(request_id, response_id, encode, decode);
}

StatusCode Client::Read(const std::vector<ReadValueId>& nodes, std::vector<DataValue>& values) {
    values.clear();
    const StatusCode result = SessionCall(
        encoding::ReadRequest, encoding::ReadResponse, [&](BinaryWriter& writer) { EncodeRead(writer, nodes); },
        [&](BinaryReader& reader) { values = DecodeRead(reader); });
    // Values are matched to nodes by position, so a different count makes the answer unusable.
    if (!IsBad(result) && values.size() != nodes.size()) return status::BadUnexpectedError;
    return result;
}

// There are two outcomes: the return value says whether the call worked, and `result` whether the
// server accepted the write for this node. `result` is left untouched when the call fails.
StatusCode Client::Write(const NodeId& node, const std::string& index_range, const Variant& value, StatusCode& result) {
    std::vector<StatusCode> results;
    const StatusCode call = SessionCall(
        encoding::WriteRequest, encoding::WriteResponse,
        [&](BinaryWriter& writer) { EncodeWrite(writer, node, index_range, value); },
        [&](BinaryReader& reader) { results = DecodeWrite(reader); });
    if (IsBad(call)) return call;
    if (results.size() != 1) return status::BadUnexpectedError;
    result = results[0];
    return status::Good;
}

StatusCode Client::Browse(const NodeId& node, std::uint32_t max_references, BrowseResult& result) {
    std::vector<BrowseResult> results;
    const StatusCode call = SessionCall(
        encoding::BrowseRequest, encoding::BrowseResponse,
        [&](BinaryWriter& writer) { EncodeBrowse(writer, node, max_references); },
        [&](BinaryReader& reader) { results = DecodeBrowse(reader); });
    if (IsBad(call)) return call;
    // One node was asked for, so exactly one result must come back; this also keeps results[0]
    // from reading an empty list.
    if (results.size() != 1) return status::BadUnexpectedError;
    result = std::move(results[0]);
    return status::Good;
}

}  // namespace opcua
