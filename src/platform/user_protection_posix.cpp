#include "platform/user_protection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/user_config_folder.h"
#include "platform/whole_transfer_posix.h"

namespace hmi::platform {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr unsigned char kFormat = 1;
constexpr std::size_t kLargestPlainText = 1 << 24;
constexpr std::string_view kContext = "rididod user protection 1";
constexpr const char* kFolderName = "rididod";
constexpr const char* kKeyFileName = "user-protect.key";

// Key bytes that are wiped however the caller leaves.
struct Key {
    std::array<unsigned char, kKeyBytes> bytes{};
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool IsOurs(const struct stat& info) { return info.st_uid == ::geteuid(); }

// The folder that holds the key: a real folder of ours that no one else may enter.
bool EnsureKeyFolder(const std::filesystem::path& folder, bool create) {
    if (create) {
        const std::filesystem::path parent = folder.parent_path();
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !IsOurs(info)) return false;
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

enum class KeyRead { kRead, kMissing, kRefused };

// A key file counts only when it is a regular file of ours, closed to others, of the key's size.
KeyRead ReadKey(const std::filesystem::path& path, Key& key) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return errno == ENOENT ? KeyRead::kMissing : KeyRead::kRefused;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || !IsOurs(info) || (info.st_mode & 077) != 0 ||
        info.st_size != static_cast<off_t>(kKeyBytes)) {
        return KeyRead::kRefused;
    }
    return ReadWhole(file.get(), key.bytes.data(), kKeyBytes) ? KeyRead::kRead : KeyRead::kRefused;
}

// Writes a fresh key beside the final name and links it into place, so a second process that
// creates its key at the same moment either wins whole or reads the winner's key.
bool CreateKey(const std::filesystem::path& folder, const std::filesystem::path& path, Key& key) {
    Key fresh;
    if (RAND_bytes(fresh.bytes.data(), static_cast<int>(fresh.bytes.size())) != 1) return false;
    std::array<unsigned char, 8> suffix{};
    if (RAND_bytes(suffix.data(), static_cast<int>(suffix.size())) != 1) return false;
    std::string name = std::string(kKeyFileName) + ".new.";
    for (unsigned char byte : suffix) {
        name += "0123456789abcdef"[byte >> 4];
        name += "0123456789abcdef"[byte & 15];
    }
    const std::filesystem::path temporary = folder / name;
    {
        const Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) return false;
        if (!WriteWhole(file.get(), fresh.bytes.data(), fresh.bytes.size()) || ::fsync(file.get()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    const bool lost_race = !linked && errno == EEXIST;
    ::unlink(temporary.c_str());
    if (!linked && !lost_race) return false;
    const Descriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() >= 0) ::fsync(folder_fd.get());
    return ReadKey(path, key) == KeyRead::kRead;
}

bool LoadKey(bool create, Key& key) {
    const std::filesystem::path config = UserConfigFolder();
    if (config.empty()) return false;
    const std::filesystem::path folder = config / kFolderName;
    const std::filesystem::path path = folder / kKeyFileName;
    if (!EnsureKeyFolder(folder, create)) return false;
    switch (ReadKey(path, key)) {
    case KeyRead::kRead: return true;
    case KeyRead::kMissing: return create && CreateKey(folder, path, key);
    case KeyRead::kRefused: return false;
    }
    return false;
}

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

bool ProtectForCurrentUser(std::string_view plain, std::string& blob) {
    if (plain.size() > kLargestPlainText) return false;
    Key key;
    if (!LoadKey(true, key)) return false;
    std::string sealed(1 + kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    out[0] = kFormat;
    unsigned char* nonce = out + 1;
    unsigned char* cipher_text = nonce + kNonceBytes;
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return false;

    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(kContext), static_cast<int>(kContext.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, out, 1) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher_text, &length, Bytes(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher_text + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            cipher_text + plain.size()) != 1) {
        return false;
    }
    blob = std::move(sealed);
    return true;
}

bool UnprotectForCurrentUser(std::string_view blob, std::string& plain) {
    plain.clear();
    if (blob.size() < 1 + kNonceBytes + kTagBytes || blob.size() > kLargestPlainText + 1 + kNonceBytes + kTagBytes ||
        static_cast<unsigned char>(blob[0]) != kFormat) {
        return false;
    }
    Key key;
    if (!LoadKey(false, key)) return false;
    const unsigned char* nonce = Bytes(blob) + 1;
    const unsigned char* cipher_text = nonce + kNonceBytes;
    const std::size_t cipher_size = blob.size() - 1 - kNonceBytes - kTagBytes;
    std::array<unsigned char, kTagBytes> tag{};
    std::copy_n(cipher_text + cipher_size, kTagBytes, tag.begin());

    std::string opened(cipher_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(opened.data());
    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(kContext), static_cast<int>(kContext.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(blob), 1) == 1 &&
        EVP_DecryptUpdate(context.get(), out, &length, cipher_text, static_cast<int>(cipher_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + length, &length) == 1;
    if (ok) plain.assign(opened);
    OPENSSL_cleanse(opened.data(), opened.size());
    return ok;
}

}  // namespace hmi::platform
