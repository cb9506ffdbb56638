// One rule decides whether a project's picture is taken, for the page, the check and the runtime
// snapshot alike. The engineer (root) owns the project and its folders; the operator (nobody) reads
// it; a third user (4242) may own a picture or a folder on the way.
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <linux/xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "checks/project_checker.h"
#include "display/hmi_image_cache.h"
#include "launcher/project_naming_pictures.h"
#include "launcher/runtime_snapshots.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_document_writer.h"
#include "model/records/access_config.h"
#include "model/storage/image_reference.h"
#include "model/storage/sha256_hex.h"
#include "platform/owners_file_read.h"
#include "support/as_nobody.h"
#include "support/counting_textures.h"
#include "support/file_text.h"
#include "support/folder_tree.h"
#include "support/solid_bmp.h"

namespace fs = std::filesystem;

namespace {

// The number stands for neither the engineer (0) nor the operator. chown and the access list take
// bare ids, so no account with this number has to exist.
constexpr uid_t kThirdUser = 4242;

// A picture of one pixel of this grey.
std::string Bmp(unsigned shade) { return SolidBmp(1, shade * 0x010101u); }

// The name follows from the bytes alone, so the run as root that plants the file and the run as
// nobody that looks for it work out the same name separately.
std::string StoredName(const std::string& bytes) {
    return Sha256Hex(std::vector<char>(bytes.begin(), bytes.end())) + ".bmp";
}

// A stored name as a package made elsewhere may give it: its digest in capitals.
std::string InCapitals(std::string name) {
    // Only the digest before the dot is raised and the extension stays as it is: "ab12.bmp"
    // becomes "AB12.bmp". The name must contain a dot, since the loop runs up to its position;
    // StoredName always gives one.
    const std::size_t dot = name.find('.');
    for (std::size_t at = 0; at < dot; ++at) name[at] = static_cast<char>(std::toupper(name[at]));
    return name;
}

// A failed ASSERT returns from this helper only, so the caller goes on with its next step. Folders
// that are missing on the way are made with the umask's mode; a row that needs a certain shape
// calls PlantFolder first.
void PlantPicture(const fs::path& file, const std::string& bytes, uid_t owner, unsigned mode = 0644) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
    // Set explicitly because the umask cuts the mode at creation: with umask 022 a new file cannot
    // get 0666, and the row about a picture others may write would test nothing.
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

// Has to run before PlantPicture for the same folder. create_directories leaves an existing folder
// alone, so the owner and mode set here survive the planting of the picture.
void PlantFolder(const fs::path& folder, uid_t owner, gid_t group, unsigned mode) {
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

// Lets `user` write `object` through its access list; its group's bits then show the list's mask.
void GrantWriteThroughAccessList(const fs::path& object, uid_t user) {
    // Laid out as the kernel reads an entry of the attribute: 2 + 2 + 4 bytes without padding.
    // With the 4-byte version in front, the five entries make a value of 44 bytes.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint32_t any = static_cast<std::uint32_t>(ACL_UNDEFINED_ID);
    // The kernel wants the entries in this order, and a mask as soon as a single user is named.
    // The object's mode then reads 0775: 7 for the owner, 7 from the mask, 5 for others, while its
    // own group really has only 5.
    const Entry entries[] = {
        {ACL_USER_OBJ, 7, any}, {ACL_USER, 7, user}, {ACL_GROUP_OBJ, 5, any}, {ACL_MASK, 7, any}, {ACL_OTHER, 5, any}};
    std::string list(4, '\0');
    const std::uint32_t version = POSIX_ACL_XATTR_VERSION;
    std::memcpy(list.data(), &version, sizeof version);
    list.append(reinterpret_cast<const char*>(entries), sizeof entries);
    ASSERT_EQ(::setxattr(object.c_str(), XATTR_NAME_POSIX_ACL_ACCESS, list.data(), list.size(), 0), 0) << object;
}

// One row of the table. Both runs build the whole table: root calls `plant`, nobody uses
// `reference` and `taken`. `taken` is the verdict expected from the page, the check and the
// snapshot together.
struct PictureState {
    const char* what;
    std::string reference;
    std::function<void(const fs::path& cell)> plant;
    bool taken;
};

std::vector<PictureState> PictureStates() {
    // The lambdas below capture this by value, because they are called after this function has
    // returned.
    const std::string stored = Bmp(7);
    return {
        {"the operator's own", "img/a.bmp",
         [](const fs::path& cell) { PlantPicture(cell / "img/a.bmp", Bmp(1), kNobody); }, true},
        {"the engineer's", "img/a.bmp", [](const fs::path& cell) { PlantPicture(cell / "img/a.bmp", Bmp(2), 0); },
         true},
        {"stored under its digest", "p.assets/" + StoredName(stored),
         [stored](const fs::path& cell) { PlantPicture(cell / "p.assets" / StoredName(stored), stored, 0); }, true},
        {"in a folder open to a group of the engineer alone", "img/a.bmp",
         [](const fs::path& cell) {
             // Group write is accepted here because of who is in group 0. The later row with the
             // same mode 0775 but the group kNobody is refused, so the mode bits alone do not
             // decide.
             PlantFolder(cell / "img", 0, 0, 0775);
             PlantPicture(cell / "img/a.bmp", Bmp(3), 0);
         },
         true},
        {"a third user's", "img/a.bmp",
         [](const fs::path& cell) { PlantPicture(cell / "img/a.bmp", Bmp(4), kThirdUser); }, false},
        {"a link", "img/a.bmp",
         [](const fs::path& cell) {
             // The target is a regular file of the engineer that would be taken under its own
             // name, so the link is the only ground for refusal.
             PlantPicture(cell / "img/real.bmp", Bmp(5), 0);
             fs::create_symlink("real.bmp", cell / "img/a.bmp");
         },
         false},
        {"in a linked folder", "linked/a.bmp",
         [](const fs::path& cell) {
             PlantPicture(cell / "img/a.bmp", Bmp(6), 0);
             fs::create_directory_symlink("img", cell / "linked");
         },
         false},
        {"in a folder of a third user", "img/a.bmp",
         [](const fs::path& cell) {
             // Mode 0755 keeps others out, but the folder's owner can still swap the engineer's
             // picture for another file.
             PlantFolder(cell / "img", kThirdUser, kThirdUser, 0755);
             PlantPicture(cell / "img/a.bmp", Bmp(8), 0);
         },
         false},
        {"in a folder a third user can write", "img/a.bmp",
         [](const fs::path& cell) {
             PlantFolder(cell / "img", 0, 0, 0777);
             PlantPicture(cell / "img/a.bmp", Bmp(9), 0);
         },
         false},
        {"in a folder a third user can write through its access list", "img/a.bmp",
         [](const fs::path& cell) {
             // After the grant the folder shows root, group 0 and mode 0775, just like the
             // accepted row with an open group. Only reading the access list tells the two apart.
             PlantFolder(cell / "img", 0, 0, 0755);
             GrantWriteThroughAccessList(cell / "img", kThirdUser);
             PlantPicture(cell / "img/a.bmp", Bmp(12), 0);
         },
         false},
        {"that a third user can write", "img/a.bmp",
         [](const fs::path& cell) { PlantPicture(cell / "img/a.bmp", Bmp(13), 0, 0666); }, false},
        {"that a third user can write through its access list", "img/a.bmp",
         [](const fs::path& cell) {
             PlantPicture(cell / "img/a.bmp", Bmp(14), 0);
             // The grant must follow PlantPicture: a chmod to 0644 on an object with an access
             // list sets its mask to read only, which would take the third user's write away
             // again.
             GrantWriteThroughAccessList(cell / "img/a.bmp", kThirdUser);
         },
         false},
        {"open to a group of the engineer alone", "img/a.bmp",
         [](const fs::path& cell) { PlantPicture(cell / "img/a.bmp", Bmp(15), 0, 0664); }, true},
        {"in a folder open to a group that holds other accounts", "img/a.bmp",
         [](const fs::path& cell) {
             PlantFolder(cell / "img", 0, kNobody, 0775);
             PlantPicture(cell / "img/a.bmp", Bmp(10), 0);
         },
         false},
        {"stored under its digest in capitals", "p.assets/" + InCapitals(StoredName(stored)),
         [stored](const fs::path& cell) {
             PlantPicture(cell / "p.assets" / InCapitals(StoredName(stored)), stored, 0);
         },
         true},
        {"bytes not matching a name in capitals", "p.assets/" + InCapitals(StoredName(stored)),
         [stored](const fs::path& cell) {
             // A digest in capitals is still held against the bytes: the name belongs to Bmp(7),
             // the content is Bmp(16). It must not pass as an ordinary file name.
             PlantPicture(cell / "p.assets" / InCapitals(StoredName(stored)), Bmp(16), 0);
         },
         false},
        {"bytes not matching the name", "p.assets/" + StoredName(stored),
         [stored](const fs::path& cell) { PlantPicture(cell / "p.assets" / StoredName(stored), Bmp(11), 0); }, false},
    };
}

fs::path StateCell(const fs::path& root, std::size_t index) { return root / ("cell-" + std::to_string(index)); }

// The page's picture once its load has finished.
HmiImage PageShows(HmiImageCache& cache, const fs::path& project, const fs::path& picture) {
    HmiImage image = cache.LoadProjectPicture(project, picture);
    // An unfinished load is known only by this error text. A picture that is shown and one that is
    // refused both end the loop, and the caller tells them apart by the texture.
    while (image.error == HmiImageCache::kLoadingMessage) {
        std::this_thread::yield();
        cache.LoadsRunning();
        image = cache.LoadProjectPicture(project, picture);
    }
    return image;
}

TEST(PictureReadRule, ThePageTheCheckAndTheSnapshotGiveTheSameVerdict) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as other users";
    TempFolder root("rididod-picture-rule");
    const std::vector<PictureState> states = PictureStates();
    for (std::size_t index = 0; index < states.size(); ++index) {
        const fs::path cell = StateCell(root.path(), index);
        // The cell itself is beyond reproach: nobody can enter and read it but not write it, so a
        // refusal comes from what the row plants inside.
        PlantFolder(cell, 0, 0, 0755);
        states[index].plant(cell);
        WriteProjectNamingPictures(cell / "p.hmi", {states[index].reference});
    }
    // The text must match the suite and test name below. The DISABLED_ prefix keeps that test out
    // of ordinary runs, where no folder has been prepared for it.
    RunAsNobody(root.path(), "PictureReadRuleAsNobody.DISABLED_SameVerdictEverywhere");
}

TEST(PictureReadRuleAsNobody, DISABLED_SameVerdictEverywhere) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const fs::path root = NobodyFolder();
    // The cells are found by index, so this table must come out in the same order as the one root
    // planted from.
    const std::vector<PictureState> states = PictureStates();
    for (std::size_t index = 0; index < states.size(); ++index) {
        const PictureState& state = states[index];
        SCOPED_TRACE(state.what);
        const fs::path cell = StateCell(root, index);
        const fs::path project = cell / "p.hmi";
        const std::map<std::string, std::string> before = ObjectsBelow(cell);

        // Declared before the cache that refers to it, so that it is destroyed after it. A new
        // pair for each row keeps one row's pictures out of the next.
        CountingTextures textures;
        HmiImageCache cache(textures);
        const HmiImage page = PageShows(cache, project, ResolveImageReference(cell, state.reference).path);
        EXPECT_EQ(page.texture != nullptr, state.taken) << page.error;

        std::vector<HmiPrecheckIssue> issues;
        CheckImageResource(project, issues, 1, "控件图片", state.reference);
        EXPECT_EQ(issues.empty(), state.taken);

        fs::path snapshot;
        std::string reason;
        // The data folder lies beside the cells and not in them; otherwise the snapshot's own
        // files would upset the comparison with `before`.
        EXPECT_EQ(CreateRuntimeSnapshot(project, hmi::platform::OwnerOfFile(project),
                                        root / ("data-" + std::to_string(index)), snapshot, reason),
                  state.taken)
            << reason;
        // A refusal names the picture in the same words in the check and the launcher.
        if (!state.taken && !issues.empty()) {
            EXPECT_EQ(issues.front().message, reason);
        }
        if (state.taken && !snapshot.empty()) {
            // The snapshot keeps the picture at the same relative place: "img/a.bmp" beside the
            // snapshot's project must hold the bytes of "img/a.bmp" in the cell.
            EXPECT_EQ(ReadText(snapshot.parent_path() / state.reference), ReadText(cell / state.reference));
        }
        // Reading the source changes nothing of it: no file, folder, byte or mode.
        EXPECT_EQ(ObjectsBelow(cell), before);
    }
}

}  // namespace
