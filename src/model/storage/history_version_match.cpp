/*
 * Decides whether a stored version equals the current project, going from cheap checks to costly
 * ones: the names in the folder, the project's bytes, the manifest, then the assets. The first
 * difference or read error ends the comparison with false. Files are compared through open
 * descriptors with positioned reads, so nothing here moves a descriptor's file offset.
 */
#include "model/storage/history_version_match.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

#include "model/storage/history_manifest.h"
#include "model/storage/project_side_folders.h"
#include "platform/own_file.h"

namespace {

// Retries a read broken off by a signal. Success with got at 0 means end of file; fewer bytes than
// asked for is also a success, so callers must look at got.
bool ReadAt(int file, char* buffer, std::size_t size, off_t at, std::size_t& got) {
    for (;;) {
        const ssize_t read = ::pread(file, buffer, size, at);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return false;
        got = static_cast<std::size_t>(read);
        return true;
    }
}

// Both regular files of the same bytes.
bool SameBytes(int a, int b) {
    struct stat info_a {};
    struct stat info_b {};
    // Negative descriptors are turned down before fstat, and unequal sizes spare reading any
    // content.
    if (a < 0 || b < 0 || ::fstat(a, &info_a) != 0 || ::fstat(b, &info_b) != 0 || !S_ISREG(info_a.st_mode) ||
        !S_ISREG(info_b.st_mode) || info_a.st_size != info_b.st_size)
        return false;
    std::array<char, 65536> buffer_a;
    std::array<char, 65536> buffer_b;
    for (off_t at = 0;;) {
        std::size_t got_a = 0;
        std::size_t got_b = 0;
        // Differing counts at the same offset answer false, which also covers a file that shrinks
        // or a short read on one side; the error is then towards "not the same".
        if (!ReadAt(a, buffer_a.data(), buffer_a.size(), at, got_a) ||
            !ReadAt(b, buffer_b.data(), buffer_b.size(), at, got_b) || got_a != got_b)
            return false;
        // Equal counts of zero mean both files ended together with no difference found.
        if (got_a == 0) return true;
        if (!std::equal(buffer_a.data(), buffer_a.data() + got_a, buffer_b.data())) return false;
        at += static_cast<off_t>(got_a);
    }
}

bool FileHoldsText(const hmi::platform::HeldFolder& folder, const std::string& name, const std::string& text) {
    const hmi::platform::OwnFile file(folder, name);
    if (!file.IsOpen() || file.size() != text.size()) return false;
    // One byte more than expected is requested, so a file that grew after its size was taken gives
    // a larger count and fails the test.
    std::string content(text.size() + 1, '\0');
    std::size_t got = 0;
    return ReadAt(file.descriptor(), content.data(), content.size(), 0, got) && got == text.size() &&
           content.compare(0, text.size(), text) == 0;
}

bool SameAssetFolders(const hmi::platform::HeldFolder& assets, const hmi::platform::HeldFolder& copied) {
    std::vector<std::string> originals;
    std::vector<std::string> copies;
    if (!assets.ListNames(originals) || !copied.ListNames(copies)) return false;
    // Compared as sets because the order of a folder listing carries no meaning. After this,
    // walking the originals alone covers the copies too.
    if (std::set<std::string>(originals.begin(), originals.end()) !=
        std::set<std::string>(copies.begin(), copies.end()))
        return false;
    return std::all_of(originals.begin(), originals.end(), [&](const std::string& name) {
        // Another user's picture is never read: the folder then matches no version.
        const hmi::platform::OwnFile original(assets, name);
        const hmi::platform::OwnFile copy(copied, name);
        return SameBytes(original.descriptor(), copy.descriptor());
    });
}

}  // namespace

bool HistoryVersionMatchesProject(const hmi::platform::HeldFolder& version, int project,
                                  const std::string& project_name, const hmi::platform::HeldFolder* assets) {
    const std::string assets_name = ProjectAssetFolder(project_name).filename().string();
    std::vector<std::string> entries;
    if (!version.ListNames(entries)) return false;
    // The names must match exactly: a stray file, a missing manifest, or an asset folder kept from
    // a time when the project had one each make the version differ.
    std::set<std::string> expected{project_name, kHistoryManifestName};
    if (assets != nullptr) expected.insert(assets_name);
    if (std::set<std::string>(entries.begin(), entries.end()) != expected) return false;
    const hmi::platform::OwnFile copy(version, project_name);
    if (!SameBytes(project, copy.descriptor())) return false;
    // The expected text is generated afresh, so a change to the manifest's wording makes versions
    // written before it stop matching.
    if (!FileHoldsText(version, kHistoryManifestName, HistoryManifestText(project_name))) return false;
    if (assets == nullptr) return true;
    const hmi::platform::HeldFolder copied = version.OpenFolder(assets_name);
    return copied.IsOpen() && SameAssetFolders(*assets, copied);
}
