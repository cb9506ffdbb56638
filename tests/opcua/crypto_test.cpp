/*
 * Checks the cryptographic helpers directly, with no server: key derivation, RSA and AES round
 * trips, the trust decision and the loading of certificates and keys. Each test that needs
 * certificates makes fresh ones with MakeTestIdentity and turns their PEM into a certificate
 * object through Load.
 */
#include <gtest/gtest.h>

#include "opcua/opcua_crypto.h"
#include "opcua_test_peer.h"

using namespace opcua;

namespace {

// Takes two digits per byte, so "a0ba" gives 0xa0 and 0xba. An odd last digit is dropped, and a
// pair that does not start as a hex number makes std::stoi throw.
ByteString Hex(const std::string& text) {
    ByteString bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::unique_ptr<crypto::Certificate> Load(const TestIdentity& identity) {
    return crypto::Certificate::Load(identity.certificate);
}

}  // namespace

TEST(OpcUaCrypto, PSha256MatchesThePublishedVector) {
    // The TLS 1.2 PRF test vector for SHA-256.
    ByteString seed = {'t', 'e', 's', 't', ' ', 'l', 'a', 'b', 'e', 'l'};
    const ByteString random = Hex("a0ba9f936cda311827a6f796ffd5198c");
    // PSha256 takes no label of its own, so the label and the random bytes are joined into one
    // seed, label first.
    seed.insert(seed.end(), random.begin(), random.end());
    // 100 bytes need three full 32-byte HMAC blocks and 4 bytes of a fourth, so chaining and the
    // final cut are both covered.
    EXPECT_EQ(crypto::PSha256(Hex("9bbe436ba940f017b17652849a71db35"), seed, 100),
              Hex("e3f229ba727be17b8d122620557cd453c2aab21d07c3d495329b52d4e61edb5a6b301791e90d35c9c9a46b4e14baf9af"
                  "0fa022f7077def17abfd3797c0564bab4fbc91666e9def9b97fce34f796789baa48082d122ee42c5a72e5a5110fff7018734"
                  "7b66"));
}

TEST(OpcUaCrypto, RsaAndAesRoundTripsAcrossBlocks) {
    const TestIdentity identity = MakeTestIdentity("urn:rididod:crypto");
    const auto certificate = Load(identity);
    const crypto::KeyPointer key = crypto::LoadPrivateKey(identity.private_key);
    ASSERT_TRUE(certificate && key);
    EXPECT_TRUE(crypto::KeyMatches(key.get(), *certificate));
    EXPECT_EQ(certificate->key_bytes(), 256u);
    const ByteString plain = crypto::RandomBytes(500);  // two OAEP blocks of 214 bytes and a part
    const ByteString sealed = crypto::RsaOaepEncrypt(certificate->public_key(), plain.data(), plain.size());
    // 500 bytes split into 214, 214 and 72, and each part becomes one 256-byte RSA block, 768
    // bytes in all.
    EXPECT_EQ(sealed.size(), 3u * 256);
    EXPECT_EQ(crypto::RsaOaepDecrypt(key.get(), sealed.data(), sealed.size()), plain);
    const ByteString signature = crypto::RsaSha256Sign(key.get(), plain.data(), plain.size());
    EXPECT_TRUE(crypto::RsaSha256Verify(certificate->public_key(), plain.data(), plain.size(), signature.data(),
                                        signature.size()));
    // Leaving out the last byte of the signed data must be enough to break the signature.
    EXPECT_FALSE(crypto::RsaSha256Verify(certificate->public_key(), plain.data(), plain.size() - 1, signature.data(),
                                         signature.size()));

    const ByteString aes_key = crypto::RandomBytes(32), iv = crypto::RandomBytes(16);
    ByteString data = crypto::RandomBytes(64);
    const ByteString original = data;
    // Works in place and adds no padding, so the length must be a multiple of 16. The 64 bytes
    // here are four blocks, and the 15 bytes further down must throw.
    crypto::Aes256Cbc(true, aes_key, iv, data.data(), data.size());
    EXPECT_NE(data, original);
    crypto::Aes256Cbc(false, aes_key, iv, data.data(), data.size());
    EXPECT_EQ(data, original);
    EXPECT_THROW(crypto::Aes256Cbc(true, aes_key, iv, data.data(), 15), Error);
}

TEST(OpcUaCrypto, TrustIsTheCertificateItselfOrItsIssuerWithinValidity) {
    const TestIdentity authority = MakeTestIdentity("urn:rididod:authority", -3600, 3600, nullptr, true);
    const TestIdentity other_authority = MakeTestIdentity("urn:rididod:other", -3600, 3600, nullptr, true);
    const TestIdentity issued = MakeTestIdentity("urn:rididod:server", -3600, 3600, &authority);
    const TestIdentity self_signed = MakeTestIdentity("urn:rididod:self");
    const TestIdentity expired = MakeTestIdentity("urn:rididod:old", -7200, -3600);
    const TestIdentity future = MakeTestIdentity("urn:rididod:new", 3600, 7200);
    struct Case {
        const TestIdentity& certificate;
        const TestIdentity& trusted;
        const char* status;
    };
    // Trust runs one way, so an issued certificate does not vouch for its authority. The last two
    // rows show that being the trusted certificate itself does not excuse a validity period that
    // is over or has not begun.
    const Case cases[] = {
        {self_signed, self_signed, "Good"},
        {issued, authority, "Good"},
        {issued, other_authority, "BadCertificateUntrusted"},
        {self_signed, authority, "BadCertificateUntrusted"},
        {authority, issued, "BadCertificateUntrusted"},
        {expired, expired, "BadCertificateTimeInvalid"},
        {future, future, "BadCertificateTimeInvalid"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusName(crypto::CheckTrust(*Load(c.certificate), *Load(c.trusted))), c.status);
}

TEST(OpcUaCrypto, UnreadableMaterialIsRefused) {
    EXPECT_EQ(crypto::Certificate::Load({}), nullptr);
    EXPECT_EQ(crypto::Certificate::Load(ByteString(100, 'A')), nullptr);
    // Only the beginning of a PEM header, with no key after it.
    EXPECT_EQ(crypto::LoadPrivateKey(ByteString{'-', '-', '-', '-', '-', 'B', 'E', 'G', 'I', 'N'}), nullptr);
    const TestIdentity identity = MakeTestIdentity("urn:rididod:der");
    const auto pem = Load(identity);
    ASSERT_NE(pem, nullptr);
    // Loads the same certificate again from its DER bytes; the thumbprint must not depend on which
    // encoding it came in.
    const auto der = crypto::Certificate::Load(pem->der());
    ASSERT_NE(der, nullptr);
    EXPECT_EQ(der->Thumbprint(), pem->Thumbprint());
    // 20 bytes is the length of a SHA-1 digest.
    EXPECT_EQ(der->Thumbprint().size(), 20u);
}
