/*
 * Checks a package twice: by its listing, and again by the tree found on disk after unpacking.
 * Both passes put every file name through IsAllowedPackageEntry and need the project file to be
 * present. MeasureTree does the walking for the final check as well as for the limit watch of a
 * running extraction, and its two callers differ in how they treat a walk error: one throws, the
 * other ignores it.
 */
#include "exchange/package_checks.h"

#include <sys/stat.h>

#include <fstream>
#include <unordered_set>

#include "exchange/package_manifest.h"

namespace fs = std::filesystem;

namespace hmi::exchange {

namespace {

// A limit is never compared again once met: a walk that finds too much stops there.
struct TreeMeasure {
    // At most one of link, unsafe and too_large is set, because the walk returns at the first it
    // meets; project may be set beside any of them.
    bool link = false;
    bool unsafe = false;
    bool too_large = false;
    bool project = false;
};

// Folds ASCII letters only; other bytes, including those of UTF-8 sequences, stay as they are.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Walks the staging folder without following anything. Error codes rather than exceptions: the
// watch of a running extraction sees files come and go.
TreeMeasure MeasureTree(const fs::path& staging, std::error_code& error) {
    TreeMeasure measure;
    int files = 0;
    std::uintmax_t bytes = 0;
    fs::recursive_directory_iterator walk(staging, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        struct stat status {};
        // lstat reports a link itself rather than its target. An entry that vanished since the
        // iterator saw it is skipped, not treated as an error.
        if (::lstat(walk->path().c_str(), &status) != 0) continue;
        if (S_ISLNK(status.st_mode)) {
            measure.link = true;
            return measure;
        }
        // Folders count towards neither limit, and their names are not checked here.
        if (S_ISDIR(status.st_mode)) continue;
        if (!S_ISREG(status.st_mode)) {
            measure.unsafe = true;
            return measure;
        }
        // A second name of the same file is a hard link, wherever the first one lies.
        if (status.st_nlink > 1) {
            measure.link = true;
            return measure;
        }
        bool is_project = false;
        bool is_asset = false;
        if (!IsAllowedPackageEntry(PackageEntryName(staging, walk->path()), is_project, is_asset)) {
            measure.unsafe = true;
            return measure;
        }
        measure.project = measure.project || is_project;
        ++files;
        bytes += static_cast<std::uintmax_t>(status.st_size);
        // Tested after each file, so the walk ends at the first one over; a tree exactly at a
        // limit passes.
        if (files > kMaxExtractedFiles || bytes > kMaxExtractedBytes) {
            measure.too_large = true;
            return measure;
        }
    }
    return measure;
}

}  // namespace

bool CheckPackageListing(const fs::path& listing, std::string& message) {
    std::ifstream file(listing, std::ios::binary);
    std::unordered_set<std::string> seen;
    std::string line;
    int lines = 0;
    int images = 0;
    bool project = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Names differing only in letter case would land on one file on a case-blind disk.
        std::string folded = line;
        for (char& c : folded) c = FoldCase(c);
        // insert reports false when the folded name is already there, so "A.png" after "a.png" is
        // refused.
        if (!seen.insert(folded).second) {
            message = "迁移包包含重复文件";
            return false;
        }
        bool is_project = false;
        bool is_asset = false;
        if (!IsAllowedPackageEntry(line, is_project, is_asset)) {
            message = "迁移包包含不允许的文件路径";
            return false;
        }
        ++lines;
        if (is_asset) ++images;
        if (lines > kMaxListingLines || images > kMaxListedImages) {
            message = "迁移包文件数量超过限制";
            return false;
        }
        project = project || is_project;
    }
    // getline also stops on a read error, and a file that never opened yields no lines; neither
    // sets the end-of-file flag, so a partial list is not taken for a whole one.
    if (!file.eof()) {
        message = "无法读取迁移包文件列表";
        return false;
    }
    if (!project) {
        message = "迁移包缺少project.hmi";
        return false;
    }
    return true;
}

bool CheckExtractedPackage(const fs::path& staging, std::string& message) {
    std::error_code error;
    const TreeMeasure measure = MeasureTree(staging, error);
    // A failed walk leaves the measure incomplete, so it must not reach the tests below. Callers
    // need a handler; ExportPackageTask turns the exception into its general failure message.
    if (error) throw fs::filesystem_error("walk", staging, error);
    if (measure.link) {
        message = "迁移包不能包含链接";
        return false;
    }
    if (measure.unsafe) {
        message = "迁移包解压结果不安全";
        return false;
    }
    if (measure.too_large) {
        message = "迁移包解压后超过容量限制";
        return false;
    }
    if (!measure.project) {
        message = "迁移包解压后缺少工程";
        return false;
    }
    return true;
}

bool ExtractedTreeWithinLimits(const fs::path& staging) {
    std::error_code ignored;
    // Answers for the limits alone; links and refused names are left to CheckExtractedPackage.
    return !MeasureTree(staging, ignored).too_large;
}

}  // namespace hmi::exchange
