// Who may decide what production runs: the engineer (root) keeps a project in folders of several
// shapes; the operator (nobody) checks it with the real RididodRun. A file or a folder on its way
// that a third account may write is refused by the check and the launcher alike, naming the place
// and the group; a remembered project now owned by another account is refused with both names.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <fstream>
#include <functional>

#include "checks/project_checker.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_document_writer.h"
#include "model/records/access_config.h"
#include "shell/workbench/workbench_sandbox.h"
#include "support/as_nobody.h"
#include "support/solid_bmp.h"

namespace fs = std::filesystem;

namespace {

// Groups made for the test: one that holds the engineer and the operator alone, one that also
// holds a third account (daemon). Fixed names: the operator's run of this program finds them too.
const std::string kPairGroup = "rididod-t-pair";
const std::string kTeamGroup = "rididod-t-team";
// The rows expect the name "daemon" in the launcher's words and the team group is made with that
// name, so this number must be daemon's on the machine running the test.
constexpr uid_t kThirdMember = 1;  // daemon

// True only when the command exits with 0; a command that is not installed counts as a failure
// too. The text goes through a shell, so pass it fixed words only.
bool RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The groups exist as long as this object does. Copying is forbidden because the destructor of a
// copy would delete the groups while the original still needs them.
class TestGroups {
public:
    TestGroups() {
        // Groups left by a run that was cut short would make groupadd fail, so they are removed
        // first.
        Remove();
        // If the second group fails after the first was made, made() is false and the destructor
        // still removes the first. A groupadd that does not know -U also ends here, and the test
        // is skipped.
        made_ = RunQuiet("groupadd -U root,nobody " + kPairGroup) &&
                RunQuiet("groupadd -U root,nobody,daemon " + kTeamGroup);
    }
    ~TestGroups() { Remove(); }
    TestGroups(const TestGroups&) = delete;
    TestGroups& operator=(const TestGroups&) = delete;
    bool made() const { return made_; }

private:
    // Failures are ignored, since either group may be absent.
    static void Remove() {
        RunQuiet("groupdel " + kPairGroup);
        RunQuiet("groupdel " + kTeamGroup);
    }
    bool made_ = false;
};

// A missing group gives -1, which chown takes as "leave the group unchanged". Shape would then
// succeed without giving the group, so made() is checked before Rows() is used to shape folders.
gid_t GroupId(const std::string& name) {
    const struct group* found = ::getgrnam(name.c_str());
    return found != nullptr ? found->gr_gid : static_cast<gid_t>(-1);
}

void Shape(const fs::path& path, uid_t owner, gid_t group, unsigned mode) {
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A project with one picture in a folder beside it, written and owned by the engineer.
void WriteProject(const fs::path& folder, const std::string& reference = "img/a.bmp") {
    // Also called a second time on the same folder, by the row with the absolute path: it writes
    // the files anew and puts owners and modes back to the plain state.
    fs::create_directories(folder / "img");
    std::ofstream(folder / "img" / "a.bmp", std::ios::binary) << SolidBmp(4, 0x00FF00);
    TestProjectModel model;
    HmiWidget picture;
    picture.id = model.next_widget_id++;
    picture.page_id = model.current_page_id;
    picture.type = kHmiWidgetImage;
    picture.image_path = reference;
    picture.width = 40.0f;
    picture.height = 40.0f;
    model.widgets.push_back(picture);
    std::ofstream(folder / "line.hmi", std::ios::binary) << ProjectDocumentText(
        ProjectDocumentWriter(model, HmiAccessConfig{}, UnchangedImageReferences(ProjectImageReferences(model))));
    // Without fixed modes a strict umask such as 077 would shut the operator out of every row, and
    // the refusals would no longer show what each row is about.
    for (const fs::path& path : {folder, folder / "img"}) Shape(path, 0, 0, 0755);
    for (const fs::path& path : {folder / "line.hmi", folder / "img" / "a.bmp"}) Shape(path, 0, 0, 0644);
}

struct Row {
    const char* what;
    std::function<void(const fs::path& team)> shape;  // the team folder holds "line/line.hmi"
    bool remembered;                                  // started as the remembered project of the engineer
    // In the table, 0 means accepted, 6 a refused project given by --project, and 2 a refused
    // remembered project.
    int exit_code;
    // Empty when only the exit code is checked.
    std::string words;                   // part of what the launcher says on standard error
    std::string name = "line/line.hmi";  // the project as the operator names it
};

std::vector<Row> Rows() {
    const gid_t pair = GroupId(kPairGroup);
    const gid_t team = GroupId(kTeamGroup);
    // The first row leaves the project as WriteProject made it, which shows that the refusals
    // below come from their shapes. For the team folder, 02775 lets a third member replace "line"
    // and is refused; 03775 adds the sticky bit, with which members cannot rename or remove what
    // others own, and is accepted for the same group.
    return {
        {"the engineer's folder", [](const fs::path&) {}, false, 0, ""},
        {"a project file anyone may write", [](const fs::path& t) { Shape(t / "line/line.hmi", 0, 0, 0666); }, false, 6,
         "line.hmi 任何用户都可写"},
        {"a picture anyone may write", [](const fs::path& t) { Shape(t / "line/img/a.bmp", 0, 0, 0666); }, false, 6,
         "a.bmp 任何用户都可写"},
        {"a project file a third member may write",
         [team](const fs::path& t) { Shape(t / "line/line.hmi", 0, team, 0664); }, false, 6,
         "line.hmi 可被组 " + kTeamGroup},
        {"a team folder a third member may write", [team](const fs::path& t) { Shape(t, 0, team, 02775); }, false, 6,
         "可被组 " + kTeamGroup},
        {"a team folder of the engineer and the operator alone",
         [pair](const fs::path& t) { Shape(t, 0, pair, 02775); }, false, 0, ""},
        {"a sticky team folder", [team](const fs::path& t) { Shape(t, 0, team, 03775); }, false, 0, ""},
        {"a project only its owner may read (umask 077)",
         [](const fs::path& t) { Shape(t / "line/line.hmi", 0, 0, 0600); }, false, 6, "工程文件无法打开"},
        {"a picture only its owner may read (umask 077)",
         [](const fs::path& t) { Shape(t / "line/img/a.bmp", 0, 0, 0600); }, false, 6,
         "工程图片资源不存在或不可读：img/a.bmp"},
        {"a picture named by its absolute path",
         [](const fs::path& t) { WriteProject(t / "line", (t / "line/img/a.bmp").string()); }, false, 6,
         kAbsolutePictureWarning},
        {"a link to the project in a folder a third member may write",
         [team](const fs::path& t) {
             // The project and its own folder stay in order; only the folder holding the link is
             // open. Whoever writes there can point the link elsewhere, so the way by which the
             // project is named counts as well.
             fs::create_directory(t / "open");
             Shape(t / "open", 0, team, 02775);
             fs::create_symlink(t / "line/line.hmi", t / "open/line.hmi");
         },
         false, 6, "open 可被组 " + kTeamGroup, "open/line.hmi"},
        {"a link to the project in the engineer's folder",
         [](const fs::path& t) { fs::create_symlink(t / "line/line.hmi", t / "line.hmi"); }, false, 0, "", "line.hmi"},
        {"a project folder of a third member", [](const fs::path& t) { Shape(t / "line", kThirdMember, 0, 0755); },
         false, 6, "属于用户 daemon"},
        {"the remembered project, still the engineer's", [](const fs::path&) {}, true, 0, ""},
        {"the remembered project in a home the operator cannot enter", [](const fs::path& t) { Shape(t, 0, 0, 0700); },
         true, 2, "原因：当前系统用户 nobody 无权进入工程所在的目录"},
        {"the remembered project, now a third member's",
         [](const fs::path& t) { Shape(t / "line/line.hmi", kThirdMember, 0, 0644); }, true, 2,
         "现属于用户 daemon，不是选择它时的所有者 root"},
    };
}

// The name must agree with the folders that root makes in the test below, "team-0" for the first
// row.
fs::path TeamFolder(std::size_t row) { return fs::path(NobodyFolder()) / ("team-" + std::to_string(row)); }

TEST(ProductionReadRule, FilesAnotherAccountMayWriteDecideNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    // Stands before the temporary folder and lives to the end of the test, so the groups are still
    // there while nobody's run looks them up by name.
    const TestGroups groups;
    if (!groups.made()) GTEST_SKIP() << "groupadd could not make the test's groups";
    TempFolder root("rididod-production-rule");
    const fs::path programs = root.path() / "programs";
    fs::create_directory(programs);
    for (const char* name : {"Rididod", "RididodRun", "RididodSvgRender"})
        fs::copy_file(BuiltProgramsFolder() / name, programs / name);
    // Only after the groups are made, because Rows() looks up their ids at once and keeps them in
    // its lambdas.
    const std::vector<Row> rows = Rows();
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const fs::path team = root.path() / ("team-" + std::to_string(at));
        WriteProject(team / "line");
        Shape(team, 0, 0, 0755);
        // The row's shape comes last, on top of a project that would be accepted; an earlier call
        // would be overwritten by the two steps above.
        rows[at].shape(team);
    }
    RunAsNobody(root.path(), "ProductionReadRuleAsNobody.DISABLED_SameVerdictInCheckAndLauncher");
}

TEST(ProductionReadRuleAsNobody, DISABLED_SameVerdictInCheckAndLauncher) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const fs::path programs = fs::path(NobodyFolder()) / "programs";
    // Built again for names and expectations only. The shapes are not called here: root has
    // applied them already, and nobody could not change owners.
    const std::vector<Row> rows = Rows();
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const Row& row = rows[at];
        SCOPED_TRACE(row.what);
        // A sandbox for each row, so the settings written for a remembered project do not reach
        // the next row.
        WorkbenchSandbox sandbox(programs);
        fs::copy_file(programs / "RididodRun", sandbox.app() / "RididodRun");
        // The path as the operator would give it, which may go through a link: "open/line.hmi" in
        // one row, "line.hmi" in another.
        const std::string project = (TeamFolder(at) / row.name).string();
        std::vector<std::string> arguments{"--verify-snapshot"};
        if (row.remembered) {
            fs::create_directories(sandbox.config());
            // The remembered project reaches the launcher through this file instead of --project.
            // ProjectOwner=0 records root as the owner at the time of choosing, which the last row
            // sets against daemon, the owner now. The stream closes at the end of the statement,
            // before the program starts.
            std::ofstream(sandbox.config() / "hmi_runtime.ini")
                << "[Runtime]\nProject=" << project << "\nProjectOwner=0\n";
        } else {
            arguments.insert(arguments.end(), {"--project", project});
        }
        const auto code = WaitForExit(sandbox.StartProgram(sandbox.app() / "RididodRun", arguments), kProgramStepLimit);
        EXPECT_EQ(code, row.exit_code) << sandbox.output();
        // Looked for as a part of the output, because the launcher's message also holds paths that
        // change from run to run.
        if (!row.words.empty()) EXPECT_NE(sandbox.output().find(row.words), std::string::npos) << sandbox.output();
    }
}

}  // namespace
