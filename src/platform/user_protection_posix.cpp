/*
 * Seals text with AES-256-GCM under a 32-byte key and opens it again. A blob is one format byte, a
 * 12-byte nonce, the cipher text and a 16-byte tag; the format byte decides on opening which key
 * file is read. Sealing tries the production key first and falls back to the user's own, created
 * if missing, while opening never creates a key or tries the other one. Both directions feed the
 * cipher the same context string and format byte ahead of the text, so they must change together.
 * Keys are read from disk for each call and wiped when it ends.
 */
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
#include <cstdlib>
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
// Stored as the first byte of a blob, so renumbering the formats would leave existing blobs
// unopenable.
constexpr unsigned char kUserFormat = 1;
constexpr unsigned char kProductionFormat = 2;
constexpr const char* kProductionKeyFile = "/etc/rididod/production.key";
constexpr const char* kProductionKeyVariable = "RIDIDOD_PRODUCTION_KEY";
// 16777216 bytes: keeps the sizes handed to OpenSSL within int and bounds what opening allocates.
constexpr std::size_t kLargestPlainText = 1 << 24;
// Authenticated but not stored in the blob; changing one character makes every earlier blob fail
// its tag check.
constexpr std::string_view kContext = "rididod user protection 1";
constexpr const char* kFolderName = "rididod";
constexpr const char* kKeyFileName = "user-protect.key";

// Key bytes that are wiped however the caller leaves.
struct Key {
    std::array<unsigned char, kKeyBytes> bytes{};
    // Unlike a plain memset before the end of a lifetime, OPENSSL_cleanse is not optimized away.
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Owns one descriptor; copying is barred because two owners would close the same number twice. A
// negative value is allowed, so the result of open goes straight in and is tested afterwards.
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
    // Makes at most two levels, the config folder and then ours; whatever lies above them must
    // exist. EEXIST is accepted because the checks below judge what is there.
    if (create) {
        const std::filesystem::path parent = folder.parent_path();
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link in the folder's place fails the directory
    // test.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !IsOurs(info)) return false;
    // A folder of mode 0755 is narrowed to 0700 and accepted; it is refused only when that fails.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

// Only kMissing lets LoadKey create a key. A refused file stays as it is, since blobs may depend
// on it.
enum class KeyRead { kRead, kMissing, kRefused };

// A key file counts only when it is a regular file of ours, closed to others, of the key's size.
KeyRead ReadKey(const std::filesystem::path& path, Key& key) {
    // With O_NOFOLLOW a symbolic link fails with an error other than ENOENT, so it is refused
    // instead of being taken for a missing key.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return errno == ENOENT ? KeyRead::kMissing : KeyRead::kRefused;
    struct stat info {};
    // Checked on the open descriptor, so the file examined is the file read. Unlike the folder, a
    // key file with too wide a mode, such as 0640, is not repaired.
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
    // Sixteen hex digits from eight random bytes keep concurrent creators apart; the byte 0xa7
    // becomes "a7".
    std::string name = std::string(kKeyFileName) + ".new.";
    for (unsigned char byte : suffix) {
        name += "0123456789abcdef"[byte >> 4];
        name += "0123456789abcdef"[byte & 15];
    }
    // In the same folder because a hard link cannot cross file systems.
    const std::filesystem::path temporary = folder / name;
    {
        const Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) return false;
        // Synced before it is linked, so that a crash does not leave the final name on a key whose
        // bytes never reached the disk.
        if (!WriteWhole(file.get(), fresh.bytes.data(), fresh.bytes.size()) || ::fsync(file.get()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // link fails with EEXIST when the name is taken, where rename would replace a key that another
    // process may already have sealed with.
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    const bool lost_race = !linked && errno == EEXIST;
    ::unlink(temporary.c_str());
    if (!linked && !lost_race) return false;
    // Makes the new name itself durable; a failure here does not stop the sealing.
    const Descriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() >= 0) ::fsync(folder_fd.get());
    // Read back from the final name, so the loser of a race gets the winner's key and not its own
    // fresh one.
    return ReadKey(path, key) == KeyRead::kRead;
}

// Opening passes create as false: a newly made key could not open a blob that already exists.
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

// Whether no one but root may change where `file` leads: each folder on its way is root's, and
// neither its group nor others may write it unless it is sticky.
bool OnlyRootChangesTheWay(const std::filesystem::path& file) {
    // For /etc/rididod/production.key this checks /etc/rididod, /etc and /, ending where a folder
    // is its own parent. A symbolic link on the way fails the directory test.
    for (std::filesystem::path folder = file.parent_path();; folder = folder.parent_path()) {
        struct stat info {};
        // Others may add names to a sticky folder of root, never move root's.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 ||
            ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0))
            return false;
        if (folder == folder.parent_path()) return true;
    }
}

// The production key counts only as a regular file of root that no one else may write and others
// may not read, of the key's size, in folders only root changes.
KeyRead ReadProductionKey(Key& key) {
    const std::filesystem::path path = ProductionKeyFile();
    if (!path.is_absolute() || !OnlyRootChangesTheWay(path)) return KeyRead::kRefused;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // EACCES is the ordinary answer for an account outside the key's group, so it counts as having
    // no key.
    if (file.get() < 0) return errno == ENOENT || errno == EACCES ? KeyRead::kMissing : KeyRead::kRefused;
    struct stat info {};
    // The mask covers group write and every right of others: 0640 passes, 0660 and 0644 are
    // refused.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & 027) != 0 ||
        info.st_size != static_cast<off_t>(kKeyBytes)) {
        return KeyRead::kRefused;
    }
    return ReadWhole(file.get(), key.bytes.data(), kKeyBytes) ? KeyRead::kRead : KeyRead::kRefused;
}

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

// An empty variable counts as unset. A file it names must still pass the ownership and mode checks
// of ReadProductionKey.
std::filesystem::path ProductionKeyFile() {
    const char* named = std::getenv(kProductionKeyVariable);
    return named != nullptr && *named != '\0' ? std::filesystem::path(named)
                                              : std::filesystem::path(kProductionKeyFile);
}

// The result is built aside and moved into blob last, replacing its content, so a failure leaves
// the caller's string untouched.
bool ProtectForCurrentUser(std::string_view plain, std::string& blob) {
    if (plain.size() > kLargestPlainText) return false;
    Key key;
    const bool production = ReadProductionKey(key) == KeyRead::kRead;
    if (!production && !LoadKey(true, key)) return false;
    // A text of 100 bytes gives 1 + 12 + 100 + 16 = 129; an empty text is sealed too, as 29 bytes.
    std::string sealed(1 + kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // The format byte is sealed with the text, so a blob cannot be passed off as the other kind.
    out[0] = production ? kProductionFormat : kUserFormat;
    unsigned char* nonce = out + 1;
    unsigned char* cipher_text = nonce + kNonceBytes;
    // Drawn anew for each blob, because GCM loses both secrecy and integrity when a nonce repeats
    // under one key.
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return false;

    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // A null output marks data that is authenticated but not encrypted. The tag can be fetched
    // only after the final call.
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

Unsealed UnprotectForCurrentUser(std::string_view blob, std::string& plain) {
    plain.clear();
    Unsealed result;
    // From 29 bytes, an empty text, to 16777245; outside that the outcome is still its initial
    // kMalformed.
    if (blob.size() < 1 + kNonceBytes + kTagBytes || blob.size() > kLargestPlainText + 1 + kNonceBytes + kTagBytes)
        return result;
    const auto format = static_cast<unsigned char>(blob[0]);
    if (format != kUserFormat && format != kProductionFormat) return result;
    result.key = format == kProductionFormat ? SealingKey::kProduction : SealingKey::kUser;
    Key key;
    const bool held =
        result.key == SealingKey::kProduction ? ReadProductionKey(key) == KeyRead::kRead : LoadKey(false, key);
    if (!held) {
        result.outcome = UnsealOutcome::kKeyNotHeld;
        return result;
    }
    const unsigned char* nonce = Bytes(blob) + 1;
    const unsigned char* cipher_text = nonce + kNonceBytes;
    const std::size_t cipher_size = blob.size() - 1 - kNonceBytes - kTagBytes;
    std::array<unsigned char, kTagBytes> tag{};
    // Copied because the control call takes a pointer to writable memory.
    std::copy_n(cipher_text + cipher_size, kTagBytes, tag.begin());

    std::string opened(cipher_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(opened.data());
    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The text is decrypted before the tag is verified, which happens only in the final call, so
    // nothing may leave the local buffer until ok is known.
    const bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(kContext), static_cast<int>(kContext.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(blob), 1) == 1 &&
        EVP_DecryptUpdate(context.get(), out, &length, cipher_text, static_cast<int>(cipher_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + length, &length) == 1;
    if (ok) plain.assign(opened);
    // Wiped on success and failure alike; plain received a copy, not the buffer itself.
    OPENSSL_cleanse(opened.data(), opened.size());
    result.outcome = ok ? UnsealOutcome::kOpened : UnsealOutcome::kNotOpenedByIt;
    return result;
}

// The key kind matters only once the format byte was recognized; for kMalformed it is still the
// default and is not consulted.
std::string UnsealRefusal(const Unsealed& unsealed) {
    const std::string key_file = ProductionKeyFile().string();
    switch (unsealed.outcome) {
    case UnsealOutcome::kOpened: return {};
    case UnsealOutcome::kMalformed: return "加密数据格式无效或已损坏：请重新输入或重新确认";
    case UnsealOutcome::kKeyNotHeld:
        if (unsealed.key == SealingKey::kProduction)
            return "由本机生产密钥加密，当前系统用户读不到生产密钥 " + key_file +
                   "（不在其所属组中，或本机未安装该密钥）：请管理员把此账户加入该组并重新登录";
        return "由加密者自己的用户密钥加密（加密时其账户不在生产密钥的组中），只能由该账户打开：请管理员把工程师和操作"
               "员"
               "账户都加入生产密钥 " +
               key_file + " 所属的组，工程师重新登录后在本机重新确认或输入";
    case UnsealOutcome::kNotOpenedByIt:
        if (unsealed.key == SealingKey::kProduction)
            return "由生产密钥加密，但本机生产密钥 " + key_file +
                   " 打不开它（来自另一台计算机，或已被改动）：请在本机重新确认或输入";
        return "由用户密钥加密，但当前系统用户的密钥打不开它（由另一账户或另一台计算机加密，或已被改动）：请工程师在"
               "本机重新确认或输入，并让管理员把工程师和操作员账户加入生产密钥 " +
               key_file + " 所属的组";
    }
    return {};
}

}  // namespace hmi::platform
