/*
 * Translates service calls to and from the OPC UA binary encoding. Encode functions append the
 * request fields to a writer, and Decode functions take the response fields from a reader, both
 * strictly in wire order. No field carries a name or tag to find it by, so unwanted ones still
 * have to be read, and a missed or swapped read would shift all that follow. Common request and
 * response headers are not handled here.
 */
#include "opcua/opcua_services.h"

namespace opcua {
namespace {

constexpr std::uint32_t kHierarchicalReferences = 33;
constexpr std::uint32_t kApplicationTypeClient = 1;
constexpr std::uint32_t kTimestampsNeither = 3;

void SkipDiagnosticInfos(BinaryReader& reader) {
    const std::size_t count = reader.ArrayLength(1);
    for (std::size_t i = 0; i < count; ++i) reader.SkipDiagnosticInfo();
}

// Nothing is kept; the reads only move the reader to the certificate that follows in
// DecodeEndpoint.
void SkipApplicationDescription(BinaryReader& reader) {
    reader.String();     // application uri
    reader.String();     // product uri
    reader.Localized();  // application name
    reader.U32();        // application type
    reader.String();     // gateway server uri
    reader.String();     // discovery profile uri
    reader.StringArray();
}

// Shared by DecodeGetEndpoints and DecodeCreateSession. It must consume the whole entry, trailing
// fields included, because the next array element starts right behind it.
EndpointDescription DecodeEndpoint(BinaryReader& reader) {
    EndpointDescription endpoint;
    reader.String();  // its url: the client stays on the one it was given
    SkipApplicationDescription(reader);
    endpoint.server_certificate = reader.Bytes();
    // The cast checks nothing, so a number outside the enumerators stays in mode as received.
    endpoint.mode = static_cast<MessageSecurityMode>(reader.U32());
    endpoint.security_policy_uri = reader.String();
    const std::size_t tokens = reader.ArrayLength(20);
    for (std::size_t i = 0; i < tokens; ++i) {
        UserTokenPolicy token;
        token.policy_id = reader.String();
        token.type = static_cast<UserTokenType>(reader.U32());
        reader.String();  // issued token type
        reader.String();  // issuer endpoint url
        token.security_policy_uri = reader.String();
        endpoint.user_tokens.push_back(std::move(token));
    }
    reader.String();  // transport profile
    reader.U8();      // security level
    return endpoint;
}

}  // namespace

void EncodeGetEndpoints(BinaryWriter& writer, const std::string& url) {
    writer.String(url);
    writer.I32(0);  // locales
    writer.I32(0);  // profiles
}

std::vector<EndpointDescription> DecodeGetEndpoints(BinaryReader& reader) {
    const std::size_t count = reader.ArrayLength(40);
    std::vector<EndpointDescription> endpoints;
    for (std::size_t i = 0; i < count; ++i) endpoints.push_back(DecodeEndpoint(reader));
    return endpoints;
}

// The first seven fields after the application uri and before the server uri complete the client's
// application description; the session's own fields come after that.
void EncodeCreateSession(BinaryWriter& writer, const std::string& application_uri, const std::string& url,
                         const ByteString& client_nonce, const ByteString& client_certificate,
                         double session_timeout_ms) {
    writer.String(application_uri);
    writer.String("urn:rididod:hmi");
    writer.U8(0x02);  // localized text with a text only
    writer.String("Rididod");
    writer.U32(kApplicationTypeClient);
    writer.NullString();
    writer.NullString();
    writer.I32(0);        // discovery urls
    writer.NullString();  // server uri
    writer.String(url);
    writer.String("Rididod session");
    writer.Bytes(client_nonce);
    writer.Bytes(client_certificate);
    writer.F64(session_timeout_ms);
    writer.U32(0);  // any response size
}

// Keeps the authentication token, which identifies the session in later requests, and drops the
// session id.
CreateSessionResult DecodeCreateSession(BinaryReader& reader) {
    CreateSessionResult result;
    reader.Node();  // session id
    result.authentication_token = reader.Node();
    result.revised_timeout_ms = reader.F64();
    result.server_nonce = reader.Bytes();
    result.server_certificate = reader.Bytes();
    const std::size_t endpoints = reader.ArrayLength(40);
    // The endpoints are decoded only to step over them; the result is discarded.
    for (std::size_t i = 0; i < endpoints; ++i) DecodeEndpoint(reader);
    const std::size_t software_certificates = reader.ArrayLength(8);
    // Each entry is a pair of byte strings, the certificate data and its signature.
    for (std::size_t i = 0; i < software_certificates; ++i) {
        reader.Bytes();
        reader.Bytes();
    }
    result.signature_algorithm = reader.String();
    result.signature = reader.Bytes();
    reader.U32();  // max request size
    return result;
}

void EncodeActivateSession(BinaryWriter& writer, const std::string& signature_algorithm, const ByteString& signature,
                           std::uint32_t token_encoding_id, const ByteString& token) {
    // Without a signature the algorithm goes out as a null string, which the encoding
    // distinguishes from an empty one.
    if (signature_algorithm.empty())
        writer.NullString();
    else
        writer.String(signature_algorithm);
    writer.Bytes(signature);
    writer.I32(0);  // software certificates
    writer.I32(0);  // locales
    // The user token is an extension object: the node id of its encoding, a byte of 1 for a binary
    // body, then the body with its length. The token must therefore arrive here already encoded.
    writer.Node(NodeId::Numeric(token_encoding_id));
    writer.U8(0x01);
    writer.Bytes(token);
    writer.NullString();  // user token signature
    writer.NullString();
}

// Returns the server's new nonce. The first bad result is thrown as Error, and the nonce is then
// lost with the rest of the response.
ByteString DecodeActivateSession(BinaryReader& reader) {
    ByteString nonce = reader.Bytes();
    const std::size_t results = reader.ArrayLength(4);
    for (std::size_t i = 0; i < results; ++i) {
        const StatusCode result = reader.U32();
        if (IsBad(result)) throw Error(result);
    }
    SkipDiagnosticInfos(reader);
    return nonce;
}

// The order of nodes matters, because the answer refers to them by position alone.
void EncodeRead(BinaryWriter& writer, const std::vector<ReadValueId>& nodes) {
    writer.F64(0);  // max age: a fresh value
    writer.U32(kTimestampsNeither);
    writer.I32(static_cast<std::int32_t>(nodes.size()));
    for (const ReadValueId& node : nodes) {
        writer.Node(node.node);
        writer.U32(node.attribute);
        // A null range asks for the whole value; a given one, such as "0:3", selects elements of
        // an array.
        if (node.index_range.empty())
            writer.NullString();
        else
            writer.String(node.index_range);
        writer.U16(0);  // default data encoding: a null name, not an empty one
        writer.NullString();
    }
}

// Values come without node ids, so the caller pairs them with its request by index. The length is
// the one the server sent, and a failed node shows in its own DataValue, not as an exception.
std::vector<DataValue> DecodeRead(BinaryReader& reader) {
    const std::size_t count = reader.ArrayLength(1);
    std::vector<DataValue> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) values.push_back(reader.Data());
    SkipDiagnosticInfos(reader);
    return values;
}

// Writes the Value attribute of exactly one node, hence the array length of 1.
void EncodeWrite(BinaryWriter& writer, const NodeId& node, const std::string& index_range, const Variant& value) {
    writer.I32(1);
    writer.Node(node);
    writer.U32(attribute::Value);
    if (index_range.empty())
        writer.NullString();
    else
        writer.String(index_range);
    // Only the value is set; the other members keep their defaults.
    DataValue data;
    data.value = value;
    writer.Data(data);
}

// Codes are handed back as they are, bad ones included, unlike DecodeActivateSession, which
// throws. The caller has to look at them.
std::vector<StatusCode> DecodeWrite(BinaryReader& reader) {
    const std::size_t count = reader.ArrayLength(4);
    std::vector<StatusCode> results;
    for (std::size_t i = 0; i < count; ++i) results.push_back(reader.U32());
    SkipDiagnosticInfos(reader);
    return results;
}

// Browses a single node. When the server holds more than max_references, the result carries a
// continuation point for fetching the rest.
void EncodeBrowse(BinaryWriter& writer, const NodeId& node, std::uint32_t max_references) {
    // A view is described by three fields: a null node id, a timestamp of 0 and a version of 0
    // together select none.
    writer.Node(NodeId{});  // no view
    writer.I64(0);
    writer.U32(0);
    writer.U32(max_references);
    writer.I32(1);
    writer.Node(node);
    writer.U32(0);  // forward
    writer.Node(NodeId::Numeric(kHierarchicalReferences));
    // Includes subtypes. Without it, references of a derived type such as Organizes or
    // HasComponent would not match.
    writer.Bool(true);
    writer.U32(0);   // every node class
    // 63 is 1 + 2 + 4 + 8 + 16 + 32, one bit for each field DecodeBrowse reads from a reference
    // besides its target.
    writer.U32(63);  // every result field
}

// Each result has its own status, which is stored and not thrown, so one bad node does not hide
// the others.
std::vector<BrowseResult> DecodeBrowse(BinaryReader& reader) {
    const std::size_t count = reader.ArrayLength(12);
    std::vector<BrowseResult> results;
    for (std::size_t i = 0; i < count; ++i) {
        BrowseResult result;
        result.status = reader.U32();
        // Left non-empty by the server when references remain to be fetched.
        result.continuation_point = reader.Bytes();
        const std::size_t references = reader.ArrayLength(17);
        result.references.reserve(references);
        for (std::size_t k = 0; k < references; ++k) {
            ReferenceDescription reference;
            reference.reference_type = reader.Node();
            reference.is_forward = reader.Bool();
            reference.target = reader.ExpandedNode();
            reference.browse_name = reader.Qualified();
            reference.display_name = reader.Localized();
            reference.node_class = reader.U32();
            // Not kept, but it has to be read because the next reference follows directly.
            reader.ExpandedNode();  // type definition
            result.references.push_back(std::move(reference));
        }
        results.push_back(std::move(result));
    }
    SkipDiagnosticInfos(reader);
    return results;
}

}  // namespace opcua
