/*
 * Hashes a package's files and holds its contents to a fixed set of names. Writing walks the
 * folder and records one digest line per file; verifying reads those lines back, hashes each named
 * file again and then walks the folder for files that no line named. Both directions use the same
 * entry rule, so a name refused on import is refused on export too. The picture check stands apart
 * from the manifest: it compares a picture's bytes with the digest in its own name. Nothing is
 * kept between calls, and the first failure ends a check with its message.
 */
#include "exchange/package_manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#include <unordered_set>

#include "model/storage/project_picture_read.h"
#include "model/storage/sha256_hex.h"

namespace fs = std::filesystem;

namespace hmi::exchange {

namespace {

constexpr std::string_view kManifestHeader = "VURER-MANIFEST 1";
constexpr std::size_t kDigestChunk = 65536;

// Closes the descriptor on each of the many early returns. It must not be copied, since a copy
// would close the same number twice.
struct DescriptorCloser {
    int descriptor;
    ~DescriptorCloser() { ::close(descriptor); }
};

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Feeds the file to the digest in 64 KiB pieces, so memory use does not grow with file size. The
// empty result on failure can never equal a 64-digit digest, which is why a listed file that is
// missing or unreadable fails verification as a mismatch.
std::string Sha256FileHex(const fs::path& file) {
    // No link is followed and nothing but a regular file is read: a pipe would block forever.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return {};
    DescriptorCloser closer{descriptor};
    struct stat status {};
    // The type is asked of the open descriptor, not of the path, so it belongs to the very file
    // that is read even if the name is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return {};
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    std::unique_ptr<char[]> chunk(new char[kDigestChunk]);
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk.get(), kDigestChunk);
        if (got < 0) return {};
        if (got == 0) break;
        if (EVP_DigestUpdate(context.get(), chunk.get(), static_cast<std::size_t>(got)) != 1) return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != 32) return {};
    return HexDigest(digest.data(), length);
}

bool IsSha256Hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    return true;
}

// Accepts by exact match instead of searching for bad parts: a name such as "../x" fits no
// accepted form. For an image, 64 digits plus ".png" leave 68 characters after the prefix, with
// the last dot at index 64. Digest digits may be of either case, but extensions must be lower
// case, so ".PNG" is refused. Both flags stay false for the manifest and for the asset folder
// itself.
bool IsAllowedPackageEntry(std::string_view name, bool& is_project, bool& is_asset) {
    is_project = false;
    is_asset = false;
    if (name.empty() || name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos ||
        name.front() == '/')
        return false;
    if (name == kPackageManifestName) return true;
    if (name == kPackageProjectName) {
        is_project = true;
        return true;
    }
    constexpr std::string_view kAssetPrefix = "project.assets/";
    if (name == kAssetPrefix) return true;
    if (name.substr(0, kAssetPrefix.size()) != kAssetPrefix) return false;
    const std::string_view image = name.substr(kAssetPrefix.size());
    const std::size_t dot = image.rfind('.');
    if (image.find('/') != std::string_view::npos || dot == std::string_view::npos) return false;
    const std::string_view extension = image.substr(dot);
    if (!IsSha256Hex(image.substr(0, dot))) return false;
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg" && extension != ".bmp" &&
        extension != ".svg")
        return false;
    is_asset = true;
    return true;
}

std::string PackageEntryName(const fs::path& root, const fs::path& file) {
    return file.lexically_relative(root).generic_string();
}

// Lines follow the directory walk, whose order is unspecified; verification does not depend on it.
// A failure during the walk leaves a partly written manifest behind.
bool WritePackageManifest(const fs::path& root, std::string& message) {
    std::ofstream manifest(root / kPackageManifestName, std::ios::binary | std::ios::trunc);
    if (!manifest) {
        message = "无法写入迁移包校验清单";
        return false;
    }
    manifest << kManifestHeader << '\n';
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = PackageEntryName(root, entry.path());
        // The manifest already exists when the walk starts, and its own digest cannot be part of
        // its content.
        if (name == kPackageManifestName) continue;
        bool is_project = false;
        bool is_asset = false;
        if (!IsAllowedPackageEntry(name, is_project, is_asset)) {
            message = "迁移包包含不允许的文件路径";
            return false;
        }
        const std::string digest = Sha256FileHex(entry.path());
        if (digest.empty()) {
            message = "无法计算迁移包文件校验值";
            return false;
        }
        manifest << digest << "  " << name << '\n';
    }
    // Buffered bytes may fail only when they reach the disk, for example when it is full, so the
    // stream is flushed before its state is tested.
    manifest.flush();
    if (!manifest) {
        message = "迁移包校验清单写入失败";
        return false;
    }
    return true;
}

bool VerifyPackageManifest(const fs::path& root, std::string& message) {
    const fs::path manifest_path = root / kPackageManifestName;
    if (!fs::is_regular_file(fs::symlink_status(manifest_path))) return true;
    std::ifstream manifest(manifest_path, std::ios::binary);
    std::string line;
    if (!std::getline(manifest, line) || line != kManifestHeader) {
        message = "迁移包校验清单格式无效";
        return false;
    }
    std::unordered_set<std::string> listed;
    while (std::getline(manifest, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line is 64 digits, two spaces and a name of at least one character, so 67 is the
        // shortest and the name starts at index 66. The size test has to come first, as it keeps
        // indexes 64 and 65 in range.
        if (line.size() < 67 || line[64] != ' ' || line[65] != ' ' ||
            !IsSha256Hex(std::string_view(line).substr(0, 64))) {
            message = "迁移包校验清单内容无效";
            return false;
        }
        const std::string name = line.substr(66);
        bool is_project = false;
        bool is_asset = false;
        // The entry rule runs before the name is joined to the root, so no listed path can lead
        // outside the package. It allows the manifest's own name, hence the separate refusal;
        // insert reports a repeated name through its false flag.
        if (!IsAllowedPackageEntry(name, is_project, is_asset) || name == kPackageManifestName ||
            !listed.insert(name).second) {
            message = "迁移包校验清单包含无效条目";
            return false;
        }
        std::string expected = line.substr(0, 64);
        // The list may use upper-case digits, while computed digests are lower case and compared
        // as text.
        for (char& c : expected) c = LowerAscii(c);
        if (Sha256FileHex(root / name) != expected) {
            message = "迁移包文件校验不一致，未导入工程";
            return false;
        }
    }
    // The loop also ends on a read error; only end of file shows that the whole list was seen.
    if (!manifest.eof()) {
        message = "无法读取迁移包校验清单";
        return false;
    }
    // The loop above proves that listed files are intact; this walk finds the files nobody listed.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = PackageEntryName(root, entry.path());
        if (name != kPackageManifestName && listed.count(name) == 0) {
            message = "迁移包存在未列出的文件";
            return false;
        }
    }
    return true;
}

bool VerifyPackagePictures(const fs::path& root, std::string& message) {
    std::error_code error;
    // With the error code, a missing asset folder yields an empty loop, so a package without
    // pictures passes.
    for (const fs::directory_entry& entry : fs::directory_iterator(root / kPackageAssetFolderName, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !IsContentAddressedName(name)) continue;
        if (Sha256FileHex(entry.path()) != ContentAddressOf(name)) {
            message = "迁移包图片内容与其文件名中的校验值不符，未导入工程：" + name;
            return false;
        }
    }
    return true;
}

}  // namespace hmi::exchange
