#pragma once

#include <string>
#include <vector>

#include "opcua/opcua_binary.h"
#include "opcua/opcua_secure_channel.h"

namespace opcua {

enum class UserTokenType : std::uint32_t { Anonymous = 0, UserName = 1, Certificate = 2, IssuedToken = 3 };

struct UserTokenPolicy {
    std::string policy_id;
    UserTokenType type = UserTokenType::Anonymous;
    std::string security_policy_uri;
};

struct EndpointDescription {
    ByteString server_certificate;
    MessageSecurityMode mode = MessageSecurityMode::None;
    std::string security_policy_uri;
    std::vector<UserTokenPolicy> user_tokens;
};

struct ReadValueId {
    NodeId node;
    std::uint32_t attribute = attribute::Value;
    std::string index_range;
};

struct ReferenceDescription {
    NodeId reference_type;
    bool is_forward = true;
    ExpandedNodeId target;
    QualifiedName browse_name;
    LocalizedText display_name;
    std::uint32_t node_class = 0;
};

struct BrowseResult {
    StatusCode status = status::Good;
    ByteString continuation_point;
    std::vector<ReferenceDescription> references;
};

struct CreateSessionResult {
    NodeId authentication_token;
    double revised_timeout_ms = 0;
    ByteString server_nonce;
    ByteString server_certificate;
    std::string signature_algorithm;
    ByteString signature;
};

// Request bodies after the header, and response bodies after theirs.
void EncodeGetEndpoints(BinaryWriter& writer, const std::string& url);
std::vector<EndpointDescription> DecodeGetEndpoints(BinaryReader& reader);

void EncodeCreateSession(BinaryWriter& writer, const std::string& application_uri, const std::string& url,
                         const ByteString& client_nonce, const ByteString& client_certificate,
                         double session_timeout_ms);
CreateSessionResult DecodeCreateSession(BinaryReader& reader);

// token is the encoded identity token with its type id, empty for none.
void EncodeActivateSession(BinaryWriter& writer, const std::string& signature_algorithm, const ByteString& signature,
                           std::uint32_t token_encoding_id, const ByteString& token);
ByteString DecodeActivateSession(BinaryReader& reader);

void EncodeRead(BinaryWriter& writer, const std::vector<ReadValueId>& nodes);
std::vector<DataValue> DecodeRead(BinaryReader& reader);

void EncodeWrite(BinaryWriter& writer, const NodeId& node, const std::string& index_range, const Variant& value);
std::vector<StatusCode> DecodeWrite(BinaryReader& reader);

// Forward hierarchical references, subtypes included, of every node class.
void EncodeBrowse(BinaryWriter& writer, const NodeId& node, std::uint32_t max_references);
std::vector<BrowseResult> DecodeBrowse(BinaryReader& reader);

}  // namespace opcua
