/*
 * Makes throwaway certificates and runs the test server that uses them. A test first makes an
 * identity, then hands it to OpcUaTestServer, which stores the certificate as trusted, starts the
 * process and waits for the port it reports. Only once ready() is true do url() and certificate()
 * give what a client needs to connect.
 */
#pragma once

// The node-opcua test server (tools/peers/opcua/server.mjs), started per test suite in a private
// certificate folder that already trusts a client certificate made here.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "modbus/peer_process.h"

using Bytes = std::vector<std::uint8_t>;

// An RSA 2048 certificate (PEM) with its key (PEM), as an OPC UA application holds.
struct TestIdentity {
    Bytes certificate;
    Bytes private_key;
};

// A file that cannot be opened gives empty bytes and no error.
inline Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The folder must exist already, since std::ofstream does not create it.
inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the bytes out, because the memory belongs to the BIO and goes away with BIO_free.
inline Bytes BioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return Bytes(data, data + size);
}

// Self-signed unless an issuer is given; an authority may sign others. Validity in seconds from now.
inline TestIdentity MakeTestIdentity(const std::string& application_uri, long valid_from_seconds = -3600,
                                     long valid_to_seconds = 365L * 24 * 3600, const TestIdentity* issuer = nullptr,
                                     bool authority = false) {
    TestIdentity identity;
    // Each call makes a new key, so two identities with the same application URI still have
    // different certificates.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* issuer_certificate = nullptr;
    EVP_PKEY* issuer_key = nullptr;
    if (issuer) {
        BIO* bio = BIO_new_mem_buf(issuer->certificate.data(), static_cast<int>(issuer->certificate.size()));
        issuer_certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        bio = BIO_new_mem_buf(issuer->private_key.data(), static_cast<int>(issuer->private_key.size()));
        issuer_key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    X509* x509 = X509_new();
    // X.509 counts versions from 0, so 2 means version 3, the one that allows the extensions added
    // below.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), std::rand() + 1);
    // Both limits are offsets from now, and negative ones lie in the past: -7200 and -3600 give a
    // certificate that ran out an hour ago.
    X509_gmtime_adj(X509_getm_notBefore(x509), valid_from_seconds);
    X509_gmtime_adj(X509_getm_notAfter(x509), valid_to_seconds);
    X509_set_pubkey(x509, key);
    X509_NAME* name = X509_get_subject_name(x509);
    const std::string common_name = "Rididod test " + application_uri;
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    // The issuer name must equal the issuer's subject name for the chain to be found; a
    // self-signed certificate names itself.
    X509_set_issuer_name(x509, issuer_certificate ? X509_get_subject_name(issuer_certificate) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The "hash" key identifier below is computed from the public key of the subject certificate
    // in this context, so the key must have been set before.
    X509V3_set_ctx(&context, issuer_certificate ? issuer_certificate : x509, x509, nullptr, nullptr, 0);
    // The application URI goes into the subject alternative name, where OPC UA looks for it. Only
    // an authority gets CA:TRUE together with the right to sign certificates.
    const std::vector<std::pair<int, std::string>> extensions = {
        {NID_subject_alt_name, "URI:" + application_uri + ",DNS:localhost"},
        {NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE"},
        {NID_key_usage, authority ? "critical,digitalSignature,keyCertSign,cRLSign"
                                  : "critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment"},
        {NID_ext_key_usage, "clientAuth,serverAuth"},
        {NID_subject_key_identifier, "hash"},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        // X509_add_ext stores a copy, so the extension is still ours to free.
        X509_add_ext(x509, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers all fields and extensions; a change after it
    // would make the signature invalid.
    X509_sign(x509, issuer_key ? issuer_key : key, EVP_sha256());
    // Both are null for a self-signed certificate, which the OpenSSL free functions accept.
    X509_free(issuer_certificate);
    EVP_PKEY_free(issuer_key);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x509);
    identity.certificate = BioBytes(bio);
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted, so it can be loaded without a
    // prompt.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    identity.private_key = BioBytes(bio);
    BIO_free(bio);
    X509_free(x509);
    EVP_PKEY_free(key);
    return identity;
}

// Goes into both the certificate and the client's configuration, which have to agree.
inline constexpr char kTestApplicationUri[] = "urn:rididod:test-client";

// The server with its own private certificate folder; stopped and removed with the object. Node
// takes long to start on a busy machine, so the wait for its first line is generous. A session
// lifetime other than "0" has the server close each session that long after making it; `settings`
// are further VARIABLE=value lines of the server's environment.
class OpcUaTestServer {
public:
    explicit OpcUaTestServer(const TestIdentity& client, const std::string& token_lifetime_ms = "600000",
                             const std::string& session_lifetime_ms = "0",
                             const std::vector<std::string>& settings = {}) {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char folder[] = "/tmp/rididod-opcua-XXXXXX";
        // Leaves pki_ empty and port_ at 0, so ready() is false and the destructor has nothing to
        // remove.
        if (mkdtemp(folder) == nullptr) return;
        pki_ = folder;
        std::filesystem::create_directories(pki_ + "/trusted/certs");
        WriteWholeFile(pki_ + "/trusted/certs/client.pem", client.certificate);
        std::vector<std::string> command = {"/usr/bin/env", "OPCUA_PKI=" + pki_, "OPCUA_PORT=0",
                                            "OPCUA_TOKEN_LIFETIME_MS=" + token_lifetime_ms,
                                            "OPCUA_SESSION_LIFETIME_MS=" + session_lifetime_ms};
        // env takes its VARIABLE=value arguments before the program name, so the settings must go
        // in ahead of "node". Coming after the fixed ones, they win if they name the same
        // variable.
        command.insert(command.end(), settings.begin(), settings.end());
        command.push_back("node");
        command.push_back(std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/opcua/server.mjs");
        process_ = std::make_unique<PeerProcess>(command);
        // Reads up to five lines, so a few others may come before the READY one. "READY 51234"
        // gives port 51234, read from offset 6; an empty line ends the wait with port_ still 0.
        for (int i = 0; i < 5 && port_ == 0; ++i) {
            const std::string line = process_->readLine(90000);
            if (line.rfind("READY ", 0) == 0)
                port_ = std::atoi(line.c_str() + 6);
            else if (line.empty())
                break;
        }
    }

    ~OpcUaTestServer() {
        // The process has to end before its folder is removed, or it could still be using the
        // files there.
        process_.reset();
        if (!pki_.empty()) std::filesystem::remove_all(pki_);
    }

    bool ready() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
    std::string folder() const { return pki_; }
    std::string certificate_path() const { return pki_ + "/own/certs/certificate.pem"; }
    // Read from disk at each call. The constructor does not write this file, so it is there only
    // once the server has made it.
    Bytes certificate() const { return ReadWholeFile(certificate_path()); }

private:
    std::string pki_;
    std::unique_ptr<PeerProcess> process_;
    int port_ = 0;
};
