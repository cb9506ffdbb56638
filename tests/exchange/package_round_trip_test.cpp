#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/exchange_host.h"
#include "exchange/exchange_test_host.h"
#include "exchange/package_export.h"
#include "exchange/package_import.h"
#include "exchange/package_manifest.h"
#include "exchange/package_test_support.h"
#include "launcher/runtime_snapshots.h"
#include "model/storage/asset_limits.h"
#include "model/storage/backup_policy.h"
#include "model/storage/project_picture_read.h"
#include "platform/owners_file_read.h"
#include "support/as_nobody.h"
#include "support/folder_tree.h"
#include "support/full_disk_child.h"
#include "support/spawn_arguments.h"
#include "support/temp_folder.h"
#include "support/test_programs.h"
#include "support/without_proc.h"

namespace fs = std::filesystem;
using hmi::exchange::ExportPackageTask;
using hmi::exchange::ImportPackageTask;
using hmi::exchange::PackageExportInput;
using hmi::exchange::PackageTools;

namespace {

// The program's own offline projects, as the application's package jobs use them.
// The package jobs as the program starts them for a project without a login.
std::string ExportPackage(const HmiProjectModel& project, const fs::path& zip) {
    return ExportPackageTask({}, kProjects, {project.CaptureSnapshot(), HmiAccessConfig{}, project.ProjectFile(), zip});
}

std::string ImportPackage(const fs::path& zip, const fs::path& destination) {
    return ImportPackageTask({}, kProjects, zip, destination);
}

// Points HOME and the data, config and runtime folders at a machine of its own for the test's
// duration.
class OtherMachine {
public:
    explicit OtherMachine(const fs::path& home) {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
        }
        fs::create_directories(home / ".local" / "share");
        fs::create_directories(home / ".config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    }
    ~OtherMachine() {
        for (const Saved& saved : saved_) {
            if (saved.set)
                ::setenv(saved.name, saved.value.c_str(), 1);
            else
                ::unsetenv(saved.name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// A saved project named in Chinese, with two images, Chinese texts and a history version.
std::unique_ptr<TestProjectModel> SavedProject(const fs::path& folder, fs::path& project_file) {
    auto hmi = MakeModel();
    hmi->CreateSampleProject();
    WriteText(folder / "标志.png", std::string("\x89PNG logo bytes \0 with a zero", 29));
    WriteText(folder / "背景 图.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    hmi->widgets.front().image_path = (folder / "标志.png").string();
    hmi->widgets.front().text = "一号产线 温度";
    hmi->pages.front().background_image = (folder / "背景 图.svg").string();
    HmiTag tag;
    tag.id = hmi->next_tag_id++;
    tag.name = "温度_上限";
    tag.comment = "报警值";
    hmi->tags.push_back(tag);
    project_file = folder / "产线一.hmi";
    std::string error;
    const HmiBackupPolicy keep_versions;
    if (!SaveModelFile(*hmi, project_file, error, keep_versions) ||
        !SaveModelFile(*hmi, project_file, error, keep_versions))
        throw std::runtime_error(error);
    return hmi;
}

TEST(PackageRoundTrip, ProjectWithImagesArrivesOnASecondMachine) {
    TempFolder first("rididod-first-machine");
    fs::path project_file;
    auto source = SavedProject(first.path(), project_file);
    ASSERT_TRUE(fs::exists(first.path() / "产线一.history"));
    // The open project, as the user sees it: references into its own asset folder.
    std::string error;
    const auto opened = OpenModelFile(project_file, error);
    ASSERT_NE(opened, nullptr) << error;

    const fs::path zip = first.path() / "迁移包.ZIP";
    ASSERT_EQ(ExportPackage(*opened, zip), "");
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().find("VURER_export_" + std::to_string(::getpid())),
                  std::string::npos);

    TempFolder second("rididod-second-machine");
    const OtherMachine machine(second.path() / "home");
    fs::create_directory(second.path() / "工程");
    const fs::path destination = second.path() / "工程" / "迁移包";
    fs::copy_file(zip, second.path() / "工程" / "迁移包.zip");
    ASSERT_EQ(ImportPackage(second.path() / "工程" / "迁移包.zip", destination), "");
    EXPECT_EQ(TreeOf(second.path() / "工程").size(), 7u) << "zip, destination, project, manifest, folder, 2 images";

    const auto imported = OpenModelFile(destination / "project.hmi", error);
    ASSERT_NE(imported, nullptr) << error;
    ASSERT_EQ(imported->widgets.size(), opened->widgets.size());
    for (std::size_t i = 0; i < opened->widgets.size(); ++i) {
        EXPECT_EQ(imported->widgets[i].id, opened->widgets[i].id);
        EXPECT_EQ(imported->widgets[i].text, opened->widgets[i].text);
        EXPECT_EQ(imported->widgets[i].name, opened->widgets[i].name);
    }
    ASSERT_EQ(imported->tags.size(), opened->tags.size());
    EXPECT_EQ(imported->tags.back().name, "温度_上限");
    EXPECT_EQ(imported->tags.back().comment, "报警值");
    EXPECT_EQ(imported->widgets.front().text, "一号产线 温度");

    const std::string logo = imported->widgets.front().image_path;
    const std::string background = imported->pages.front().background_image;
    EXPECT_EQ(logo.rfind("project.assets/", 0), 0u) << logo;
    EXPECT_EQ(ReadText(destination / logo), ReadText(first.path() / "标志.png"));
    EXPECT_EQ(ReadText(destination / background), ReadText(first.path() / opened->pages.front().background_image));
    EXPECT_EQ(hmi::exchange::Sha256FileHex(destination / logo) + ".png", fs::path(logo).filename().string());
}

// A package whose project a hand or another program pointed at a picture by absolute path would
// name a file of the importing machine, which the next export would pack: the import refuses it and
// leaves nothing behind.
TEST(PackageRoundTrip, APictureNamedByAbsolutePathIsRefusedOnImport) {
    TempFolder first("rididod-first-machine");
    fs::path project_file;
    auto source = SavedProject(first.path(), project_file);
    std::string error;
    const auto opened = OpenModelFile(project_file, error);
    ASSERT_NE(opened, nullptr) << error;
    const fs::path zip = first.path() / "line.zip";
    ASSERT_EQ(ExportPackage(*opened, zip), "");
    const fs::path unpacked = first.path() / "unpacked";
    ASSERT_EQ(std::system(("python3 -c 'import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '" +
                           zip.string() + "' '" + unpacked.string() + "'")
                              .c_str()),
              0);
    const auto packed = OpenModelFile(unpacked / "project.hmi", error);
    ASSERT_NE(packed, nullptr) << error;
    const std::string stored = packed->widgets.front().image_path;
    const fs::path secret = first.path() / "标志.png";
    std::string text = ReadText(unpacked / "project.hmi");
    const std::size_t at = text.find(stored);
    ASSERT_NE(at, std::string::npos) << stored;
    text.replace(at, stored.size(), secret.string());
    WriteText(unpacked / "project.hmi", text);
    // The manifest made to match, as a packer elsewhere would write it.
    std::string manifest = ReadText(unpacked / "manifest.sha256");
    const std::size_t line = manifest.find("  project.hmi\n");
    ASSERT_NE(line, std::string::npos);
    manifest.replace(line - 64, 64, hmi::exchange::Sha256FileHex(unpacked / "project.hmi"));
    WriteText(unpacked / "manifest.sha256", manifest);
    const fs::path edited = first.path() / "edited.zip";
    ASSERT_EQ(std::system(("cd '" + unpacked.string() +
                           "' && python3 -c 'import os,sys,zipfile; z=zipfile.ZipFile(sys.argv[1],\"w\"); "
                           "[z.write(os.path.join(d,f)[2:]) for d,_,fs in os.walk(\".\") for f in fs]' '" +
                           edited.string() + "'")
                              .c_str()),
              0);

    TempFolder second("rididod-second-machine");
    const OtherMachine machine(second.path() / "home");
    fs::copy_file(edited, second.path() / "line.zip");
    EXPECT_EQ(ImportPackage(second.path() / "line.zip", second.path() / "line"),
              "迁移包工程图片引用了本机绝对路径，未导入：" + secret.string());
    EXPECT_EQ(TreeOf(second.path()), (std::set<std::string>{"home", "home/.config", "home/.local", "home/.local/share",
                                                            "home/run", "line.zip"}));
}

// Without /proc the export names its staging folder by a path no other user can change, checked
// to lead to the folder it made: the package holds the project and its pictures all the same.
TEST(PackageRoundTrip, ExportedWithoutProcArrives) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc";
    TempFolder first("rididod-first-machine");
    fs::path project_file;
    auto source = SavedProject(first.path(), project_file);
    std::string error;
    const auto opened = OpenModelFile(project_file, error);
    ASSERT_NE(opened, nullptr) << error;
    const fs::path zip = first.path() / "line.zip";
    RunWithoutProc([&] { EXPECT_EQ(ExportPackage(*opened, zip), ""); });
    const fs::path destination = first.path() / "imported";
    ASSERT_EQ(ImportPackage(zip, destination), "");
    const auto imported = OpenModelFile(destination / "project.hmi", error);
    ASSERT_NE(imported, nullptr) << error;
    EXPECT_EQ(ReadText(destination / imported->widgets.front().image_path), ReadText(first.path() / "标志.png"));
    EXPECT_EQ(ReadText(destination / imported->pages.front().background_image),
              ReadText(first.path() / opened->pages.front().background_image));
}

TEST(PackageRoundTrip, AsManyPicturesAsASaveTakesTravel) {
    TempFolder first("rididod-first-machine");
    auto hmi = MakeModel();
    hmi->CreateSampleProject();
    const HmiWidget model = hmi->widgets.front();
    hmi->widgets.clear();
    for (int i = 0; i < static_cast<int>(kMaxAssetFolderFiles); ++i) {
        HmiWidget picture = model;
        picture.id = hmi->next_widget_id++;
        picture.image_path = (first.path() / ("图" + std::to_string(i) + ".png")).string();
        WriteText(picture.image_path, "\x89PNG picture " + std::to_string(i));
        hmi->widgets.push_back(picture);
    }
    std::string error;
    ASSERT_TRUE(SaveModelFile(*hmi, first.path() / "p.hmi", error, HmiBackupPolicy{})) << error;

    const fs::path zip = first.path() / "p.zip";
    ASSERT_EQ(ExportPackage(*hmi, zip), "");
    TempFolder second("rididod-second-machine");
    const fs::path destination = second.path() / "p";
    ASSERT_EQ(ImportPackage(zip, destination), "");
    EXPECT_EQ(TreeOf(destination / "project.assets").size(), kMaxAssetFolderFiles);
}

// A project imported under any umask, into a folder of the user's own or a team's (setgid and
// sticky, open to a group the user is in), passes the program's own checks: it opens, every picture
// it names is read by the picture rule, it exports again and the launcher takes its snapshot, and
// the real programs pass it, the workbench's headless check and the launcher's check run, which
// changes the mode of nothing. Its folders are never open to the group's writes, which that rule
// would refuse.
constexpr gid_t kTeamGroup = 4345;

// The programs as a package installs them, side by side in a folder that is no user's data
// folder: only its owner could write it, and it may not; anyone may run them.
fs::path PlacePrograms(const fs::path& root) {
    const fs::path folder = root / "programs";
    fs::create_directory(folder);
    for (const char* program : {"Rididod", "RididodRun", "RididodSvgRender"}) {
        fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / program, folder / program);
        fs::permissions(folder / program, fs::perms(0755));
    }
    fs::permissions(folder, fs::perms(0555));
    return folder;
}

struct ProgramRun {
    int exit_code = -1;
    std::string output;
};

// Runs `program` to its end under `umask`, as this process's user with its environment (the test
// machine's HOME and XDG folders) but no display; standard output and error go to `output`.
ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& arguments, mode_t umask,
                      const fs::path& output) {
    std::vector<std::string> argument_texts = {program.string()};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (const std::string& entry : MarkedEnvironment())
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=")) environment.push_back(entry);
    const std::vector<char*> argv = SpawnArguments(argument_texts);
    const std::vector<char*> envp = SpawnArguments(environment);
    const pid_t child = ::fork();
    if (child == 0) {
        ::umask(umask);
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0 || ::dup2(file, STDERR_FILENO) < 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.output = ReadText(output);
    return run;
}

// The mode of everything below `root` in octal, links not followed.
std::map<std::string, std::string> ModesBelow(const fs::path& root) {
    std::map<std::string, std::string> modes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        modes[entry.path().lexically_relative(root).string()] = text;
    }
    return modes;
}

void ImportUnderEveryUmask(const fs::path& root, bool team) {
    const OtherMachine machine(root / "home");
    fs::create_directories(root / "first");
    fs::create_directories(root / "own");
    fs::path project_file;
    auto source = SavedProject(root / "first", project_file);
    const fs::path zip = root / "first" / "line.zip";
    ASSERT_EQ(ExportPackage(*source, zip), "");
    std::vector<fs::path> parents = {root / "own"};
    if (team) parents.push_back(root / "team");
    // A data folder whose config/ the user opened to the group: a check run leaves it so.
    const fs::path data_config = root / "home" / ".local" / "share" / "Vozura" / "Rididod" / "config";
    fs::create_directories(data_config);
    fs::permissions(data_config, fs::perms(02775));
    for (const unsigned umask : {022u, 002u, 077u}) {
        for (const fs::path& parent : parents) {
            SCOPED_TRACE(parent.filename().string() + ", umask 0" + std::to_string(umask / 8) +
                         std::to_string(umask % 8));
            const fs::path destination = parent / ("line-" + std::to_string(umask));
            const mode_t umask_before = ::umask(umask);
            const std::string imported_message = ImportPackage(zip, destination);
            ::umask(umask_before);
            ASSERT_EQ(imported_message, "");
            const fs::perms setgid = parent == root / "team" ? fs::perms::set_gid : fs::perms::none;
            for (const std::string& at : TreeOf(destination)) {
                const fs::path full = destination / at;
                const bool folder = fs::is_directory(fs::symlink_status(full));
                EXPECT_EQ(
                    fs::symlink_status(full).permissions() & fs::perms::mask,
                    static_cast<fs::perms>((folder ? 0755u : 0644u) & ~umask) | (folder ? setgid : fs::perms::none))
                    << at;
            }
            EXPECT_EQ(fs::status(destination).permissions() & fs::perms::mask,
                      static_cast<fs::perms>(0755u & ~umask) | setgid);

            std::string error;
            const auto imported = OpenModelFile(destination / "project.hmi", error);
            ASSERT_NE(imported, nullptr) << error;
            for (const std::string& picture :
                 {imported->widgets.front().image_path, imported->pages.front().background_image}) {
                EXPECT_EQ(ReadProjectPicture(destination / "project.hmi", destination / picture, 1 << 20).status,
                          ProjectPictureStatus::kRead)
                    << picture;
            }
            EXPECT_EQ(ExportPackage(*imported, parent / ("again-" + std::to_string(umask) + ".zip")), "");
            // The launcher's snapshot, as a production start takes it, copies it with its pictures.
            fs::path snapshot;
            std::string reason;
            EXPECT_TRUE(CreateRuntimeSnapshot(destination / "project.hmi",
                                              hmi::platform::OwnerOfFile(destination / "project.hmi"), root / "data",
                                              snapshot, reason))
                << reason;
            const auto started = OpenModelFile(snapshot, error);
            ASSERT_NE(started, nullptr) << error;
            EXPECT_EQ(ReadText(snapshot.parent_path() / started->widgets.front().image_path),
                      ReadText(destination / imported->widgets.front().image_path));

            // The real programs, under the same umask.
            const fs::path project = destination / "project.hmi";
            const ProgramRun validated =
                RunProgram(root / "programs" / "Rididod", {"--validate-project", "--project", project.string()}, umask,
                           root / "output.txt");
            EXPECT_EQ(validated.exit_code, 0) << validated.output;
            const std::map<std::string, std::string> modes_before = ModesBelow(root);
            const ProgramRun verified =
                RunProgram(root / "programs" / "RididodRun", {"--verify-snapshot", "--project", project.string()},
                           umask, root / "output.txt");
            EXPECT_EQ(verified.exit_code, 0) << verified.output;
            const std::map<std::string, std::string> modes_after = ModesBelow(root);
            for (const auto& [path, mode] : modes_before) {
                const auto after = modes_after.find(path);
                if (after == modes_after.end())
                    ADD_FAILURE() << path << " was removed by the check run";
                else
                    EXPECT_EQ(after->second, mode) << path << " changed its mode in the check run";
            }
        }
    }
}

TEST(PackageImportUnderAnyUmask, PassesItsOwnChecksAsATeamMember) {
    if (::geteuid() != 0) {
        TempFolder root("rididod-import-umask");
        const fs::path programs = PlacePrograms(root.path());
        ImportUnderEveryUmask(root.path(), false);
        fs::permissions(programs, fs::perms::owner_all);
        return;
    }
    TempFolder root("rididod-import-umask");
    PlacePrograms(root.path());
    const fs::path team = root.path() / "team";
    fs::create_directory(team);
    ASSERT_EQ(::chown(team.c_str(), 0, kTeamGroup), 0);
    // A team folder as the README has it: setgid, and sticky so no member replaces another's files.
    ASSERT_EQ(::chmod(team.c_str(), 03775), 0);
    RunAsNobody(root.path(), "PackageImportUnderAnyUmask.DISABLED_AsATeamMember", kTeamGroup);
}

TEST(PackageImportUnderAnyUmask, DISABLED_AsATeamMember) {
    ASSERT_NE(NobodyFolder(), nullptr);
    ImportUnderEveryUmask(NobodyFolder(), true);
}

// Run by AUserStartedFromAFolderItCannotEnterMovesAProject as nobody, its working folder one that
// it may not enter: the package jobs run their tools in folders of their own.
TEST(PackageRoundTripAsAnyUser, DISABLED_FromALockedWorkingFolder) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const fs::path root = NobodyFolder();
    const OtherMachine machine(root / "home");
    fs::create_directories(root / "first");
    fs::create_directories(root / "second");
    fs::path project_file;
    auto hmi = SavedProject(root / "first", project_file);
    const fs::path made_before = root / "first" / "before.zip";
    ASSERT_EQ(ExportPackage(*hmi, made_before), "");
    const fs::path locked = root / "locked";
    fs::create_directory(locked);
    ASSERT_EQ(::chdir(locked.c_str()), 0);
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(ExportPackage(*hmi, root / "first" / "line.zip"), "");
    EXPECT_EQ(ImportPackage(made_before, root / "second" / "line"), "");
    EXPECT_TRUE(fs::is_regular_file(root / "second" / "line" / "project.hmi"));
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_EQ(::chdir(root.c_str()), 0);
}

TEST(PackageRoundTripAsAnyUser, AUserStartedFromAFolderItCannotEnterMovesAProject) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("rididod-locked-out");
    RunAsNobody(root.path(), "PackageRoundTripAsAnyUser.DISABLED_FromALockedWorkingFolder");
}

// Run by ExportCopyThatFailsHalfWayLeavesNothing on a tmpfs too small for the package: the zip
// packed on another file system is copied beside the target and the copy fails.
TEST(PackageExportOnFullDisk, DISABLED_CopyFailsHalfWay) {
    const fs::path folder = FullDiskFolder();
    TempFolder source("rididod-export");
    auto hmi = MakeModel();
    hmi->CreateSampleProject();
    // Bytes no packer can shrink below the tmpfs.
    std::string noise(256 * 1024, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    WriteText(source.path() / "noise.png", noise);
    hmi->widgets.front().image_path = (source.path() / "noise.png").string();
    ASSERT_EQ(ExportPackage(*hmi, folder / "line.zip"), "工程打包失败，请检查目录权限和可用空间");
    EXPECT_TRUE(fs::is_empty(folder)) << "the half-written copy stayed";
}

TEST(PackageExportOnFullDisk, ExportCopyThatFailsHalfWayLeavesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs of its own needs root";
    TempFolder folder("rididod-full-disk");
    RunOnFullDisk(folder.path(), "64k", "PackageExportOnFullDisk.DISABLED_CopyFailsHalfWay");
}

// Run by ForeignCommitFileIsLeftAlone on a tmpfs of its own, so that the zip packed in the system's
// temporary folder is copied beside the target: a second user who can write the target folder has
// already made the copy's name (the stand-in tar plants it, knowing the job's suffix).
TEST(PackageExportOnOtherVolume, DISABLED_ForeignCommitFile) {
    const fs::path folder = FullDiskFolder();
    fs::permissions(folder, fs::perms::all);
    TempFolder tools("rididod-export-tools");
    const std::string plant = "s=$(basename \"$(pwd -P)\"); s=${s#VURER_export_}; printf foreign > '" +
                              (folder / "line.zip.").string() + "'$s.tmp; exec /usr/bin/bsdtar \"$@\"";
    const PackageTools planting{WriteScript(tools.path() / "tar", plant), hmi::exchange::kTarTimeLimit};
    auto hmi = MakeModel();
    hmi->CreateSampleProject();
    const std::string message = ExportPackageTask(
        planting, kProjects, {hmi->CaptureSnapshot(), HmiAccessConfig{}, hmi->ProjectFile(), folder / "line.zip"});
    EXPECT_EQ(message, "迁移包提交失败，原文件未改动");
    const std::set<std::string> left = TreeOf(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ReadText(folder / *left.begin()), "foreign");
}

TEST(PackageExportOnOtherVolume, ForeignCommitFileIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs of its own needs root";
    TempFolder folder("rididod-other-volume");
    RunOnFullDisk(folder.path(), "4m", "PackageExportOnOtherVolume.DISABLED_ForeignCommitFile");
}

class PackageExport : public ::testing::Test {
protected:
    void SetUp() override { project_ = SavedProject(folder_.path(), project_file_); }
    PackageExportInput Input(const fs::path& target) const {
        return {project_->CaptureSnapshot(), HmiAccessConfig{}, project_->ProjectFile(), target};
    }
    TempFolder folder_{"rididod-export"};
    fs::path project_file_;
    std::unique_ptr<TestProjectModel> project_;
};

TEST_F(PackageExport, RefusesAnythingThatCouldReplaceADeliverable) {
    const fs::path& folder = folder_.path();
    EXPECT_EQ(ExportPackageTask({}, kProjects, Input(folder / "line.zip.bak")),
              "迁移包文件名必须以.zip结尾，避免覆盖工程文件");
    EXPECT_EQ(ExportPackageTask({}, kProjects, Input(folder / "missing" / "line.zip")), "迁移包目标目录不存在或不可用");
    WriteText(folder / "file.zip", "kept");
    fs::create_directory(folder / "folder.zip");
    fs::create_symlink(folder / "nowhere", folder / "dangling.zip");
    for (const char* taken : {"file.zip", "folder.zip", "dangling.zip"})
        EXPECT_EQ(ExportPackageTask({}, kProjects, Input(folder / taken)),
                  "迁移包已存在，为保护已有交付物请使用新的文件名");
    EXPECT_EQ(ReadText(folder / "file.zip"), "kept");
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

TEST_F(PackageExport, TarThatHangsLeavesNoTarget) {
    const PackageTools hanging{WriteScript(folder_.path() / "tar", "exec sleep 30"), std::chrono::milliseconds(300)};
    EXPECT_EQ(ExportPackageTask(hanging, kProjects, Input(folder_.path() / "line.zip")),
              "工程打包失败或超过30秒，原文件未改动");
    EXPECT_FALSE(fs::exists(folder_.path() / "line.zip"));
    const PackageTools missing{folder_.path() / "no-tar", hmi::exchange::kTarTimeLimit};
    EXPECT_EQ(ExportPackageTask(missing, kProjects, Input(folder_.path() / "line.zip")),
              "此系统没有Windows tar工具，请使用另存为并携带同名.assets目录");
}

// What the tar tool left as the package is taken only as a regular file within the bound: a link
// or a folder in its place, or a file one byte over, never reaches the target.
TEST_F(PackageExport, PackedFileIsTakenOnlyAsARegularFileWithinTheBound) {
    const std::string bound = std::to_string(hmi::exchange::kMaxPackageZipBytes);
    const std::string failed = "工程打包失败或超过30秒，原文件未改动";
    const struct {
        std::string tar;
        std::string message;
    } cases[] = {
        {"truncate -s " + bound + " project.zip", ""},
        {"truncate -s $((" + bound + " + 1)) project.zip", "迁移包超过300MiB限制"},
        {"ln -s /etc/hostname project.zip", failed},
        {"mkdir project.zip", failed},
        {"true", failed},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tar);
        const std::string name = "line-" + std::to_string(++run);
        const PackageTools tools{WriteScript(folder_.path() / (name + ".tar"), c.tar), hmi::exchange::kTarTimeLimit};
        const fs::path target = folder_.path() / (name + ".zip");
        EXPECT_EQ(ExportPackageTask(tools, kProjects, Input(target)), c.message);
        EXPECT_EQ(fs::exists(target), c.message.empty());
    }
}

// The staging folder is named by its path: a temporary folder whose entries others may move
// (open to all, not sticky) is refused with the reason, and nothing is made in it.
TEST_F(PackageExport, TemporaryFolderOthersCanChangeIsRefused) {
    const fs::path open = folder_.path() / "open-temporary";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TMPDIR", open.c_str(), 1);
    const std::string message = ExportPackageTask({}, kProjects, Input(folder_.path() / "line.zip"));
    if (before != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(message, "临时目录的路径可被其他用户更改，未导出迁移包");
    EXPECT_TRUE(fs::is_empty(open));
    EXPECT_FALSE(fs::exists(folder_.path() / "line.zip"));
}

TEST_F(PackageExport, BlockingFindingOfThePreRunCheckStopsIt) {
    project_->widgets.front().page_id = 999;
    const std::string message = ExportPackageTask({}, kProjects, Input(folder_.path() / "line.zip"));
    EXPECT_EQ(message.rfind("工程预检未通过，未生成迁移包：", 0), 0u) << message;
    EXPECT_NE(message.find(" · "), std::string::npos);
    EXPECT_FALSE(fs::exists(folder_.path() / "line.zip"));
}

}  // namespace
