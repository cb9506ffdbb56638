#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/package_import.h"
#include "exchange/package_test_support.h"
#include "history/history_database.h"
#include "history/history_database_path.h"
#include "launcher/runtime_snapshots.h"
#include "model/project_io/project_file_test_support.h"
#include "model/storage/history_manifest.h"
#include "model/storage/sha256_hex.h"
#include "platform/owners_file_read.h"
#include "support/as_nobody.h"
#include "support/folder_tree.h"

// Every folder a project keeps beside it (its pictures, its versions, its trend database, an
// imported package's destination) in every state a shared line PC leaves it in, under every
// operation that uses it, the launcher's snapshot among them: each cell works or is refused with
// its reason, and nothing another user owns is written, copied, kept or changed. The project lies
// in a group folder (2775) that the second user may write, the user saves with umask 002.

namespace {

namespace fs = std::filesystem;

enum class State {
    kMissing,
    kOurs0755,
    kOurs0775,
    kOursWithTheirEntries,
    kTheirs,
    kLinkToOurs,
    kLinkToTheirs,
    kOursWithOpenFiles,
    kOursRewritten
};
enum class Operation {
    kSave,
    kSaveWithPictures,
    kBackup,
    kBackupWithPictures,
    kHistoryDatabase,
    kPackageImport,
    kSnapshot
};

const char* const kStateNames[] = {"missing",       "ours 0755",    "ours 0775",      "ours with their entries",
                                   "theirs",        "link to ours", "link to theirs", "ours with open files",
                                   "ours rewritten"};
const char* const kOperationNames[] = {
    "save", "save with pictures", "backup", "backup with pictures", "history database", "package import", "snapshot"};

const std::string kLogoBytes = "logo image bytes";
const std::string kTheirBytes = "THEIR-BYTES";
const std::string kBackupRefused = "工程历史版本创建失败，原工程未改动：";
const std::string kImportTaken = "导入目标目录已存在，为保护工程请使用新的目录名";
// The last version names a clock could give, but for the counter: another's folders under them
// sort newest.
const std::string kTheirVersion = "v-99991231-235959-999-";

std::string LogoAsset() { return Sha256Hex(std::vector<char>(kLogoBytes.begin(), kLogoBytes.end())) + ".png"; }

struct Outcome {
    Operation operation;
    std::string message;
};

struct Row {
    std::string side;
    State state;
    std::vector<Outcome> outcomes;
};

std::vector<Row> Table(const fs::path& logo) {
    using enum Operation;
    using enum State;
    const std::string pictures_link = "工程图片目录是链接，未保存";
    const std::string assets_link = kBackupRefused + "工程资源目录是链接";
    const std::string history_link = kBackupRefused + "历史目录是链接";
    const std::string database_link = "历史数据库目录是链接，未打开";
    std::vector<Row> rows;
    const std::string snapshot_picture = "p.assets/" + LogoAsset();
    // The snapshot reads the pictures by the rule the page and the check read them by.
    const std::string snapshot_refused =
        "工程图片须为当前用户或工程所有者的普通文件，不经链接，所在目录仅其可改：" + snapshot_picture;
    rows.push_back({"p.assets",
                    kMissing,
                    {{kSave, ""},
                     {kSaveWithPictures, ""},
                     {kBackupWithPictures, ""},
                     {kSnapshot, "工程图片资源不存在或不可读：" + snapshot_picture}}});
    for (State works : {kOurs0755, kOurs0775}) {
        rows.push_back(
            {"p.assets", works, {{kSave, ""}, {kSaveWithPictures, ""}, {kBackupWithPictures, ""}, {kSnapshot, ""}}});
    }
    for (State works : {kMissing, kOurs0755, kOurs0775}) {
        rows.push_back({"p.history", works, {{kSaveWithPictures, ""}, {kBackup, ""}, {kBackupWithPictures, ""}}});
        rows.push_back({"trend_history", works, {{kHistoryDatabase, ""}, {kBackup, ""}}});
    }
    rows.push_back({"p.assets",
                    kOursWithTheirEntries,
                    {{kSave, ""},
                     {kSaveWithPictures, "工程图片目录中的同名图片属于其他用户，未保存：" + logo.string()},
                     {kBackup, kBackupRefused + "工程资源目录中的 " + LogoAsset() +
                                   " 属于其他用户，不能复制进历史版本：请确认工程不需要它后将其移出 p.assets，再保存"},
                     {kSnapshot, snapshot_refused}}});
    rows.push_back({"p.history", kOursWithTheirEntries, {{kBackup, ""}, {kBackupWithPictures, ""}}});
    rows.push_back({"trend_history",
                    kOursWithTheirEntries,
                    {{kHistoryDatabase, "历史数据库文件不是当前用户的文件，未打开"}, {kBackup, ""}}});
    rows.push_back({"p.assets",
                    kTheirs,
                    {{kSave, "工程图片目录不是当前用户的文件夹，未保存"},
                     {kSaveWithPictures, "工程图片目录不是当前用户的文件夹，未保存"},
                     {kBackup, kBackupRefused + "工程资源目录不是当前用户的文件夹"},
                     {kSnapshot, snapshot_refused}}});
    rows.push_back(
        {"p.history", kTheirs, {{kSaveWithPictures, ""}, {kBackup, kBackupRefused + "历史目录不是当前用户的文件夹"}}});
    rows.push_back({"trend_history", kTheirs, {{kHistoryDatabase, "历史数据库目录不是当前用户的文件夹，未打开"}}});
    for (State link : {kLinkToOurs, kLinkToTheirs}) {
        rows.push_back({"p.assets",
                        link,
                        {{kSave, pictures_link},
                         {kSaveWithPictures, pictures_link},
                         {kBackup, assets_link},
                         {kSnapshot, snapshot_refused}}});
        rows.push_back({"p.history",
                        link,
                        {{kSaveWithPictures, ""}, {kBackup, history_link}, {kBackupWithPictures, history_link}}});
        rows.push_back({"trend_history", link, {{kHistoryDatabase, database_link}, {kBackup, ""}}});
    }
    // Files of the user's own left open to the group (copied in, or saved under umask 002): what
    // holds the folder closes them with it, and the snapshot takes them as they are.
    rows.push_back({"p.assets",
                    kOursWithOpenFiles,
                    {{kSave, ""}, {kSaveWithPictures, ""}, {kBackupWithPictures, ""}, {kSnapshot, ""}}});
    rows.push_back({"p.history", kOursWithOpenFiles, {{kBackup, ""}, {kBackupWithPictures, ""}}});
    // A stored picture whose bytes a group member rewrote: refused by name, never copied.
    rows.push_back({"p.assets",
                    kOursRewritten,
                    {{kSaveWithPictures, "工程资源校验不一致，未覆盖已有图片"},
                     {kBackup, kBackupRefused + "工程图片内容与其文件名中的校验值不符：" + LogoAsset()},
                     {kSnapshot, "工程图片内容与其文件名中的校验值不符：" + snapshot_picture}}});
    for (State state : {kMissing, kOurs0755, kOurs0775, kOursWithTheirEntries, kTheirs, kLinkToOurs, kLinkToTheirs})
        rows.push_back({"package", state, {{kPackageImport, state == kMissing ? "" : kImportTaken}}});
    return rows;
}

// Whether the operation holds the side folder: a folder of ours it held is closed to others. The
// snapshot only reads its source.
bool Holds(const std::string& side, Operation operation) {
    using enum Operation;
    if (side == "p.assets") return operation != kSnapshot;
    if (side == "p.history") return operation == kBackup || operation == kBackupWithPictures;
    if (side == "trend_history") return operation == kHistoryDatabase;
    return false;
}

struct Users {
    uid_t me;
    uid_t other;
};

void Own(const fs::path& path, uid_t user, unsigned mode) {
    ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

std::string CellName(std::size_t row, Operation operation) {
    return "cell-" + std::to_string(row) + "-" + std::to_string(static_cast<int>(operation));
}

std::unique_ptr<FileModel> Project(bool pictured, const fs::path& logo) {
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    if (pictured) {
        hmi->widgets.front().type = kHmiWidgetImage;
        hmi->widgets.front().image_path = logo.string();
    }
    return hmi;
}

// Made as the system would have it before the operation, by root: the project saved by the user
// and closed to others, the side folder in its state, and targets of ours and theirs for links.
// A snapshot copies the pictures the saved file names: its project is saved with its picture.
void PlantCell(const fs::path& cell, const std::string& side, State state, Operation operation, Users users) {
    fs::create_directory(cell);
    ASSERT_EQ(::chown(cell.c_str(), users.me, users.other), 0);
    ASSERT_EQ(::chmod(cell.c_str(), 02775), 0);
    const bool pictured = operation == Operation::kSnapshot;
    WriteText(cell / "logo.png", kLogoBytes);
    auto hmi = Project(pictured, cell / "logo.png");
    ASSERT_EQ(SaveTo(*hmi, cell / "p.hmi"), "");
    // The picture folder the save made is planted anew below, in the row's state.
    if (pictured) fs::remove_all(cell / "p.assets");
    if (side == "p.history" && state == State::kOursWithTheirEntries) {
        // A version of the user's own before the project changed.
        hmi->widgets.front().name = "changed";
        ASSERT_EQ(SaveTo(*hmi, cell / "p.hmi", true), "");
    }
    Own(cell / "p.hmi", users.me, 0600);
    Own(cell / "logo.png", users.me, 0644);
    CraftPackage("valid", cell / "package.zip");
    Own(cell / "package.zip", users.me, 0600);
    fs::create_directory(cell / "our-target");
    WriteText(cell / "our-target" / "kept.txt", "kept");
    Own(cell / "our-target", users.me, 0755);
    Own(cell / "our-target" / "kept.txt", users.me, 0644);
    fs::create_directory(cell / "their-target");
    WriteText(cell / "their-target" / "theirs.txt", kTheirBytes);
    Own(cell / "their-target", users.other, 0777);
    Own(cell / "their-target" / "theirs.txt", users.other, 0666);

    const fs::path folder = cell / side;
    switch (state) {
    case State::kMissing: return;
    case State::kLinkToOurs:
    case State::kLinkToTheirs:
        fs::create_directory_symlink(state == State::kLinkToOurs ? "our-target" : "their-target", folder);
        Own(folder, state == State::kLinkToOurs ? users.me : users.other, 0);
        return;
    default: break;
    }
    fs::create_directory(folder);
    Own(folder, state == State::kTheirs ? users.other : users.me,
        state == State::kOurs0755 ? 0755
        : state == State::kTheirs ? 0777
                                  : 0775);
    // Open to the group the cell's folder has: one the snapshot's rule trusts, as it holds no
    // account but the two.
    if (state == State::kOurs0775) {
        ASSERT_EQ(::lchown(folder.c_str(), users.me, users.other), 0);
    }
    if (state == State::kTheirs) {
        WriteText(folder / "theirs.txt", kTheirBytes);
        Own(folder / "theirs.txt", users.other, 0666);
    }
    if (state == State::kOurs0755 || state == State::kOurs0775) {
        if (side == "p.assets") WriteText(folder / "mine.png", "mine");
        if (side == "p.assets") Own(folder / "mine.png", users.me, 0644);
        if (side == "p.assets" && pictured) WriteText(folder / LogoAsset(), kLogoBytes);
        if (side == "p.assets" && pictured) Own(folder / LogoAsset(), users.me, 0644);
    }
    if (state == State::kOursWithOpenFiles || state == State::kOursRewritten) {
        Own(folder, users.me, 0755);
        if (side == "p.assets") {
            WriteText(folder / LogoAsset(),
                      state == State::kOursRewritten ? "rewritten by a group member" : kLogoBytes);
            Own(folder / LogoAsset(), users.me, 0664);
            // Open to the cell's group, as a copy into the group folder leaves it: one that holds
            // no account but the two.
            ASSERT_EQ(::lchown((folder / LogoAsset()).c_str(), users.me, users.other), 0);
        } else {
            fs::create_directory(folder / "v-20240101-000000-000-0");
            // An older project than the one saved next, so that a backup adds a version.
            WriteText(folder / "v-20240101-000000-000-0" / "p.hmi", ReadText(cell / "p.hmi") + " ");
            WriteText(folder / "v-20240101-000000-000-0" / kHistoryManifestName, HistoryManifestText("p.hmi"));
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                Own(entry.path(), users.me, fs::is_directory(entry.path()) ? 0775 : 0664);
        }
        return;
    }
    if (state != State::kOursWithTheirEntries) return;
    // What the second user put there while the folder was open to the group.
    if (side == "p.assets") {
        // The very picture the save writes, under its name.
        WriteText(folder / LogoAsset(), kLogoBytes);
        Own(folder / LogoAsset(), users.other, 0666);
    } else if (side == "p.history") {
        // Beside the user's own version, a full count of faithful copies of the project as the
        // newest versions: taken for versions, they would stand for the user's backup and push
        // the user's own versions out.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            Own(entry.path(), users.me, fs::is_directory(entry.path()) ? 0755 : 0600);
        for (int version = 0; version < HmiBackupPolicy().keep; ++version) {
            const fs::path theirs = folder / (kTheirVersion + std::to_string(version));
            fs::create_directory(theirs);
            fs::copy_file(cell / "p.hmi", theirs / "p.hmi");
            WriteText(theirs / kHistoryManifestName, HistoryManifestText("p.hmi"));
            Own(theirs, users.other, 0777);
            Own(theirs / "p.hmi", users.other, 0666);
            Own(theirs / kHistoryManifestName, users.other, 0666);
        }
    } else {
        WriteText(folder / "p.hmi.sqlite", kTheirBytes);
        Own(folder / "p.hmi.sqlite", users.other, 0666);
    }
}

void PlantTable(const fs::path& root, Users users) {
    const std::vector<Row> rows = Table({});
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (const Outcome& outcome : rows[row].outcomes) {
            PlantCell(root / CellName(row, outcome.operation), rows[row].side, rows[row].state, outcome.operation,
                      users);
        }
    }
}

// The version folders of `me` that hold a project file.
std::size_t OwnVersions(const fs::path& cell, uid_t me) {
    std::size_t count = 0;
    if (!fs::is_directory(fs::symlink_status(cell / "p.history"))) return 0;
    for (const auto& entry : fs::directory_iterator(cell / "p.history")) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid == me && S_ISDIR(info.st_mode) &&
            fs::is_regular_file(fs::symlink_status(entry.path() / "p.hmi")))
            ++count;
    }
    return count;
}

// The launcher's data folder for a cell's snapshot, beside the cell: a data folder in the shared
// group folder would be closed to the group.
fs::path SnapshotData(const fs::path& cell) { return cell.parent_path() / ("data-" + cell.filename().string()); }

// What a snapshot made: the copies of every file below the data folder, links not followed.
std::map<std::string, std::string> SnapshotObjects(const fs::path& cell) {
    return fs::exists(SnapshotData(cell)) ? ObjectsBelow(SnapshotData(cell)) : std::map<std::string, std::string>();
}

// The names below the cell and below the data folder of its snapshot, links not followed.
std::set<std::string> NamesMadeFor(const fs::path& cell) {
    std::set<std::string> names;
    for (const auto& [name, what] : ObjectsBelow(cell)) names.insert(name);
    for (const auto& [name, what] : SnapshotObjects(cell)) names.insert("data/" + name);
    return names;
}

std::string RunOperation(Operation operation, const fs::path& cell) {
    switch (operation) {
    case Operation::kSave:
    case Operation::kBackup:
        return SaveTo(*Project(false, cell / "logo.png"), cell / "p.hmi", operation == Operation::kBackup);
    case Operation::kSaveWithPictures:
    case Operation::kBackupWithPictures:
        return SaveTo(*Project(true, cell / "logo.png"), cell / "p.hmi", operation == Operation::kBackupWithPictures);
    case Operation::kHistoryDatabase: {
        const hmi::HistoryDatabaseSettings settings{
            1000, false, "", "CREATE TABLE IF NOT EXISTS t(x); INSERT INTO t VALUES(1);", "history", "", "", ""};
        hmi::HistoryConnection connection(settings);
        try {
            connection.Open(hmi::HistoryDatabasePath(cell / "p.hmi", "trend_history"));
            return "";
        } catch (const std::exception& refusal) {
            return refusal.what();
        }
    }
    case Operation::kPackageImport:
        return hmi::exchange::ImportPackageTask({}, kProjects, cell / "package.zip", cell / "package");
    case Operation::kSnapshot: {
        fs::path snapshot;
        std::string reason;
        if (CreateRuntimeSnapshot(cell / "p.hmi", hmi::platform::OwnerOfFile(cell / "p.hmi"), SnapshotData(cell),
                                  snapshot, reason))
            return "";
        // The place that failed and what to do follow in brackets; the launcher's tests read them.
        return reason.substr(0, reason.find("（"));
    }
    }
    return "unknown operation";
}

void RunTable(const fs::path& root, Users users) {
    const mode_t umask_before = ::umask(002);
    const std::vector<Row> shape = Table({});
    for (std::size_t row = 0; row < shape.size(); ++row) {
        for (std::size_t column = 0; column < shape[row].outcomes.size(); ++column) {
            const fs::path cell = root / CellName(row, shape[row].outcomes[column].operation);
            // The messages name the picture as the cell's project refers to it.
            const std::vector<Row> rows = Table(cell / "logo.png");
            const Outcome& outcome = rows[row].outcomes[column];
            SCOPED_TRACE(rows[row].side + ", " + kStateNames[static_cast<int>(rows[row].state)] + ", " +
                         kOperationNames[static_cast<int>(outcome.operation)]);
            std::map<std::string, std::string> theirs_before;
            std::map<std::string, std::string> ours_before;
            for (const auto& [name, what] : ObjectsBelow(cell)) {
                if (what.rfind(std::to_string(users.other) + ":", 0) == 0) theirs_before[name] = what;
                if (name.rfind("our-target", 0) == 0) ours_before[name] = what;
            }
            const std::size_t own_versions_before = OwnVersions(cell, users.me);
            const std::set<std::string> names_before = NamesMadeFor(cell);
            const std::map<std::string, std::string> source_before = ObjectsBelow(cell);

            const std::string& expected = outcome.message;
            EXPECT_EQ(RunOperation(outcome.operation, cell), expected);

            const std::map<std::string, std::string> after = ObjectsBelow(cell);
            const std::map<std::string, std::string> snapshot = SnapshotObjects(cell);
            // Reading the source changes nothing of it: no file, folder, byte or mode.
            if (outcome.operation == Operation::kSnapshot) {
                EXPECT_EQ(after, source_before);
            }
            // A snapshot holds no byte of theirs; a refused one leaves no snapshot folder.
            for (const auto& [name, what] : snapshot) {
                EXPECT_EQ(what.find(kTheirBytes), std::string::npos) << name;
                if (!expected.empty()) {
                    EXPECT_EQ(name.find("snapshot-"), std::string::npos) << name;
                }
            }
            if (outcome.operation == Operation::kSnapshot && expected.empty()) {
                std::size_t pictures = 0;
                for (const auto& [name, what] : snapshot)
                    pictures += name.ends_with("/p.assets/" + LogoAsset()) && what.ends_with(":" + kLogoBytes);
                EXPECT_EQ(pictures, 1u);
            }
            // Nothing of theirs is written or changed, nothing of ours is reached through a link.
            for (const auto& [name, what] : theirs_before) {
                EXPECT_EQ(after.count(name) ? after.at(name) : "gone", what) << name;
            }
            for (const auto& [name, what] : ours_before) EXPECT_EQ(after.at(name), what) << name;
            // Nothing of theirs is copied into what the user keeps.
            for (const auto& [name, what] : after) {
                if (what.rfind(std::to_string(users.me) + ":", 0) == 0) {
                    EXPECT_EQ(what.find(kTheirBytes), std::string::npos) << name;
                }
            }
            if (!expected.empty()) {
                // A refusal leaves nothing new behind, in the project's folder or the data folder.
                EXPECT_EQ(NamesMadeFor(cell), names_before);
                continue;
            }
            const fs::path side = cell / rows[row].side;
            if (Holds(rows[row].side, outcome.operation) && fs::is_directory(fs::symlink_status(side))) {
                EXPECT_EQ(fs::status(side).permissions() & (fs::perms::group_write | fs::perms::others_write),
                          fs::perms::none);
                // What the user owns in it is closed with it, versions' files too.
                for (const auto& entry : fs::recursive_directory_iterator(side)) {
                    struct stat info {};
                    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
                    if (info.st_uid == users.me) {
                        EXPECT_EQ(info.st_mode & 022, 0u) << entry.path();
                    }
                }
            }
            if (outcome.operation == Operation::kBackup || outcome.operation == Operation::kBackupWithPictures) {
                // One more version of the user's own holds the project; none of theirs is taken.
                EXPECT_EQ(OwnVersions(cell, users.me), own_versions_before + 1);
            }
        }
    }
    ::umask(umask_before);
}

TEST(SideFolderStates, EveryStateUnderEveryOperationAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a second user";
    TempFolder root("rididod-side-folders");
    PlantTable(root.path(), {0, 4242});
    RunTable(root.path(), {0, 4242});
}

TEST(SideFolderStates, EveryStateUnderEveryOperationAsAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("rididod-side-folders");
    PlantTable(root.path(), {kNobody, 0});
    RunAsNobody(root.path(), "SideFolderStates.DISABLED_AsNobody");
}

TEST(SideFolderStates, DISABLED_AsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    RunTable(NobodyFolder(), {kNobody, 0});
}

// A folder of the user's own that its group may write, with the setgid bit that gives what is
// stored in it the folder's group. Closing it keeps that bit only where the user may (a member of
// its group, or privileged): it is closed then. Elsewhere the kernel would clear the bit and every
// later file would take the user's own group, which the group's members may not read: the folder
// is left as it is and the operation refused with that reason, leaving nothing behind. A folder
// its group may only read (2755) is narrowed to the project's modes where the bit stays, and
// elsewhere left as it is and used: what it lets others read is no reason to refuse.
struct SetgidCell {
    Operation operation;
    std::string side;  // "data": the snapshot's data folder
    bool their_group;
    unsigned mode = 02775;
};

std::vector<SetgidCell> SetgidCells() {
    using enum Operation;
    std::vector<SetgidCell> cells;
    for (bool their_group : {false, true}) {
        cells.push_back({kSave, "p.assets", their_group});
        cells.push_back({kBackup, "p.history", their_group});
        cells.push_back({kHistoryDatabase, "trend_history", their_group});
        cells.push_back({kSnapshot, "data", their_group});
        cells.push_back({kSaveWithPictures, "p.assets", their_group, 02755});
        cells.push_back({kBackup, "p.history", their_group, 02755});
        // Open to all: closed whatever becomes of the bit, as a tree is.
        cells.push_back({kSave, "p.assets", their_group, 02777});
        cells.push_back({kSnapshot, "data", their_group, 02777});
    }
    return cells;
}

fs::path SetgidCellPath(const fs::path& root, std::size_t index) { return root / ("setgid-" + std::to_string(index)); }

fs::path SetgidFolder(const fs::path& cell, const SetgidCell& c) {
    return c.side == "data" ? SnapshotData(cell) : cell / c.side;
}

void PlantSetgidCells(const fs::path& root, Users users, gid_t my_group) {
    const std::vector<SetgidCell> cells = SetgidCells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const SetgidCell& c = cells[i];
        const fs::path cell = SetgidCellPath(root, i);
        PlantCell(cell, c.side == "data" ? "p.assets" : c.side, State::kOurs0755, c.operation, users);
        const fs::path folder = SetgidFolder(cell, c);
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), users.me, c.their_group ? 4242 : my_group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    }
}

void RunSetgidCells(const fs::path& root, bool privileged) {
    const mode_t umask_before = ::umask(002);
    const std::vector<SetgidCell> cells = SetgidCells();
    // The group 4242 has no name: it is told by its number, with what the user can do.
    const std::string problem =
        "可被编号为 4242 的组写入，而当前用户不在该组内：收回组写权限会清除其setgid位，故未改动。"
        "请将当前用户加入编号为 4242 的组后重新登录，或在不再与该组共享时执行 chmod g-w 收回组写权限";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const SetgidCell& c = cells[i];
        const fs::path cell = SetgidCellPath(root, i);
        SCOPED_TRACE(c.side + (c.their_group ? ", a group the user is not in" : ", the user's group") +
                     (c.mode == 02755u   ? ", 2755"
                      : c.mode == 02777u ? ", 2777"
                                         : ", 2775"));
        const bool kept = privileged || !c.their_group;
        const bool readable_only = c.mode == 02755u;
        const bool open_to_all = (c.mode & 0002u) != 0;
        const bool refused = !kept && !readable_only && !open_to_all;
        std::string refusal;
        switch (c.operation) {
        case Operation::kSave: refusal = "工程图片目录" + problem + "，未保存"; break;
        case Operation::kBackup: refusal = kBackupRefused + "历史目录" + problem; break;
        case Operation::kHistoryDatabase: refusal = "历史数据库目录" + problem + "，未打开"; break;
        default: refusal = "本地数据目录" + problem + "，未创建运行快照：" + SnapshotData(cell).string(); break;
        }
        const std::set<std::string> names_before = NamesMadeFor(cell);
        EXPECT_EQ(RunOperation(c.operation, cell), refused ? refusal : "");
        struct stat info {};
        ASSERT_EQ(::stat(SetgidFolder(cell, c).c_str(), &info), 0);
        // Pictures and versions are no more open than the project (0600).
        const unsigned closed = c.side == "p.assets" || c.side == "p.history" ? 02700u : 02755u;
        EXPECT_EQ(info.st_mode & 07777, kept ? closed : open_to_all ? closed & ~S_ISGID : c.mode);
        if (refused) {
            EXPECT_EQ(NamesMadeFor(cell), names_before);
        }
        if (!kept && readable_only) {
            EXPECT_GT(NamesMadeFor(cell).size(), names_before.size());
        }
    }
    ::umask(umask_before);
}

TEST(SideFolderStates, SetgidFoldersOfTheUserAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a second user's group";
    TempFolder root("rididod-setgid-folders");
    PlantSetgidCells(root.path(), {0, 4242}, 0);
    RunSetgidCells(root.path(), true);
}

TEST(SideFolderStates, SetgidFoldersOfTheUserAsAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("rididod-setgid-folders");
    PlantSetgidCells(root.path(), {kNobody, 0}, kNobody);
    RunAsNobody(root.path(), "SideFolderStates.DISABLED_SetgidFoldersAsNobody");
}

TEST(SideFolderStates, DISABLED_SetgidFoldersAsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    RunSetgidCells(NobodyFolder(), false);
}

// A team folder: the project's folder and its side folders are root's, shared by a group the user
// is in (not by the account database, only by the session, as a supplementary group), with or
// without the setgid bit. A folder a group the user belongs to can change is still one other users
// can change: the save and the backup refuse the side folders as any other user's, and the picture
// read refuses the way through them, though the picture is the user's own.
constexpr gid_t kTeamGroup = 4343;

struct TeamCell {
    Operation operation;
    bool setgid;
};

std::vector<TeamCell> TeamCells() {
    std::vector<TeamCell> cells;
    for (bool setgid : {false, true})
        for (Operation operation : {Operation::kSave, Operation::kSaveWithPictures, Operation::kBackup,
                                    Operation::kBackupWithPictures, Operation::kSnapshot})
            cells.push_back({operation, setgid});
    return cells;
}

fs::path TeamCellPath(const fs::path& root, std::size_t index) { return root / ("team-" + std::to_string(index)); }

void PlantTeamCells(const fs::path& root, Users users) {
    const std::vector<TeamCell> cells = TeamCells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const fs::path cell = TeamCellPath(root, i);
        PlantCell(cell, "p.assets", State::kMissing, cells[i].operation, users);
        const unsigned mode = cells[i].setgid ? 02775 : 0775;
        for (const fs::path& folder : {cell, cell / "p.assets", cell / "p.history"}) {
            fs::create_directories(folder);
            ASSERT_EQ(::chown(folder.c_str(), 0, kTeamGroup), 0);
            ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        }
        // The picture the project names, the user's own.
        WriteText(cell / "p.assets" / LogoAsset(), kLogoBytes);
        Own(cell / "p.assets" / LogoAsset(), users.me, 0644);
    }
}

void RunTeamCells(const fs::path& root) {
    using enum Operation;
    const mode_t umask_before = ::umask(002);
    const std::vector<TeamCell> cells = TeamCells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TeamCell& c = cells[i];
        const fs::path cell = TeamCellPath(root, i);
        SCOPED_TRACE(std::string(kOperationNames[static_cast<int>(c.operation)]) + (c.setgid ? ", 2775" : ", 0775"));
        std::string refusal;
        switch (c.operation) {
        case kSave:
        case kSaveWithPictures: refusal = "工程图片目录不是当前用户的文件夹，未保存"; break;
        case kBackup:
        case kBackupWithPictures: refusal = kBackupRefused + "工程资源目录不是当前用户的文件夹"; break;
        default:
            // The team's folder, open to another member, refuses the project file itself.
            refusal = "工程文件须为当前用户或工程所有者的普通文件，不经链接，且它和所在各级目录仅其或 root 可改：" +
                      (cell / "p.hmi").string();
            break;
        }
        const std::map<std::string, std::string> before = ObjectsBelow(cell);
        EXPECT_EQ(RunOperation(c.operation, cell), refusal);
        // Refused, it leaves the team's folders and the user's files as they were.
        EXPECT_EQ(ObjectsBelow(cell), before);
        EXPECT_TRUE(SnapshotObjects(cell).empty());
    }
    ::umask(umask_before);
}

TEST(SideFolderStates, TeamFoldersOfAGroupTheUserIsIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("rididod-team-folders");
    PlantTeamCells(root.path(), {kNobody, 0});
    RunAsNobody(root.path(), "SideFolderStates.DISABLED_TeamFoldersAsAGroupMember", kTeamGroup);
}

TEST(SideFolderStates, DISABLED_TeamFoldersAsAGroupMember) {
    ASSERT_NE(NobodyFolder(), nullptr);
    RunTeamCells(NobodyFolder());
}

}  // namespace
