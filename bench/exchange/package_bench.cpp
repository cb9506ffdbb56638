// Export and import of a large migration package against bsdtar alone on the same tree, in the
// same run: 200 MiB of images (random bytes, as packed images are) with a project document of
// about 57 MiB, the most that keeps the unpacked package within the import's 258 MiB.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/exchange_host.h"
#include "exchange/exchange_bench_project.h"
#include "exchange/package_export.h"
#include "exchange/package_import.h"
#include "exchange/tar_tool_runner.h"
#include "model/project_io/project_saver.h"
#include "model/storage/backup_policy.h"
#include "platform/held_folder.h"

namespace fs = std::filesystem;
using namespace hmi::exchange;

namespace {

// The program's own offline projects, as the application's package jobs use them.
const AppPackageProjectHost kProjects;

// Tar working in `folder`, its output into the new file `log` (removed again afterwards).
bool RunTarIn(const fs::path& folder, const std::vector<std::string>& arguments, const fs::path& log,
              std::string& message) {
    const hmi::platform::HeldFolder working = hmi::platform::HeldFolder::Open(folder);
    const hmi::platform::HeldFolder log_folder = hmi::platform::HeldFolder::Open(log.parent_path());
    hmi::platform::MadeFile output;
    // The output file is created only once both folders are open; a failure of any of the three
    // gives the same message.
    if (!working.IsOpen() || !log_folder.IsOpen() || !output.Create(log_folder, log.filename().string())) {
        message = kTarOutputNotCreated;
        return false;
    }
    // Tar is handed open descriptors rather than paths, so working and output must live until this
    // call returns.
    return RunTarToFile(TarToolPath(), arguments, {working.descriptor(), output.descriptor(), -1}, message);
}

constexpr int kImages = 8;
constexpr std::size_t kImageBytes = 25u * 1024 * 1024;
// The texts alone are 13,300 * 4,000 = 53,200,000 bytes, about 50.7 MiB; the tags' other fields
// and the rest of the project bring the document to its 57 MiB. With the 200 MiB of images that
// leaves about 1 MiB below the import's limit, so raising any of these four constants can make the
// import benchmark fail.
constexpr int kTextTags = 13300;
constexpr std::size_t kTagTextBytes = 4000;

struct Fixture {
    fs::path root;
    fs::path project_file;
    std::unique_ptr<BenchProjectModel> project;
    HmiAccessConfig access;
    fs::path zip;
    int round = 0;

    Fixture() {
        root = fs::temp_directory_path() / ("rididod-package-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "source");
        // The fixed seed gives the same images and texts in each run, as long as the order of the
        // draws below is kept.
        std::mt19937_64 random(43);
        project = std::make_unique<BenchProjectModel>();
        project->CreateSampleProject();
        std::string bytes(kImageBytes, '\0');
        for (int i = 0; i < kImages; ++i) {
            // Keeps the low eight bits of each draw. Such bytes hardly compress, so the archive
            // stays about as large as the images.
            for (char& c : bytes) c = static_cast<char>(random());
            const fs::path image = root / "source" / ("image" + std::to_string(i) + ".png");
            std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (i == 0)
                project->widgets.front().image_path = image.string();
            else if (i == 1)
                project->pages.front().background_image = image.string();
            else {
                // Images 2 to 7 each get a widget of their own, copied from the first and given a
                // new id. The copy is a local, so push_back may move the list without harm.
                HmiWidget widget = project->widgets.front();
                widget.id = project->next_widget_id++;
                widget.image_path = image.string();
                project->widgets.push_back(widget);
            }
        }
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int i = 0; i < kTextTags; ++i) {
            HmiTag tag;
            tag.id = project->next_tag_id++;
            tag.name = "文本" + std::to_string(i);
            tag.value_type = kHmiValueString;
            tag.text_value.resize(kTagTextBytes);
            // The modulus 36 covers the letters and digits and leaves out the array's closing
            // zero. All are ASCII, so 4,000 characters are 4,000 bytes.
            for (char& c : tag.text_value) c = kLetters[random() % 36];
            project->tags.push_back(std::move(tag));
        }
        project_file = root / "source" / "line.hmi";
        std::string error;
        HmiBackupPolicy no_backup;
        no_backup.enabled = false;
        if (!SaveProjectFile(*project, access, project_file, error, no_backup)) throw std::runtime_error(error);
        // Reopened, as the user exports it: its pictures referenced in its own asset folder.
        project = OpenBenchProject(project_file, access, error);
        if (!project) throw std::runtime_error(error);
        zip = root / "line.zip";
        // An empty string means success. This one package is what both the import and the bsdtar
        // extraction read later, so they work on the same bytes.
        if (const std::string failed = ExportPackageTask({}, kProjects, Input(zip)); !failed.empty())
            throw std::runtime_error(failed);
        // The same tree for bsdtar alone: the package unpacked.
        fs::create_directories(root / "tree");
        std::string message;
        if (!RunTarIn(root, {"-xf", zip.string(), "-C", (root / "tree").string()}, root / "tree.log", message))
            throw std::runtime_error(message);
    }
    ~Fixture() { fs::remove_all(root); }

    // Captures a snapshot of the project at each call, so callers that time something else call it
    // beforehand.
    PackageExportInput Input(const fs::path& target) const {
        return {project->CaptureSnapshot(), access, project->ProjectFile(), target};
    }
    // Only makes up a name and creates nothing. The four benchmarks share the counter, so a path
    // is not handed out twice: the first call might give "export0", the next "export1".
    fs::path Fresh(const std::string& name) { return root / (name + std::to_string(round++)); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_ExportPackage(benchmark::State& state) {
    Fixture& fixture = Shared();
    // The snapshot is taken once, outside the timing; a round pays only for copying this input.
    const PackageExportInput base = fixture.Input({});
    for (auto _ : state) {
        PackageExportInput input = base;
        // The operator += appends without a separator, giving "export0.zip"; /= would name an
        // entry inside a folder "export0".
        input.target = fixture.Fresh("export") += ".zip";
        if (const std::string failed = ExportPackageTask({}, kProjects, input); !failed.empty()) {
            state.SkipWithError(failed.c_str());
            break;
        }
        state.PauseTiming();
        fs::remove(input.target);
        state.ResumeTiming();
    }
}

void BM_BsdtarPackAlone(benchmark::State& state) {
    Fixture& fixture = Shared();
    const fs::path tree = fixture.root / "tree";
    for (auto _ : state) {
        const fs::path zip = fixture.Fresh("bsdtar") += ".zip";
        std::string message;
        // With -a bsdtar picks the format from the archive's suffix, so the name must end in .zip.
        // The three entries are named one by one, which keeps their order fixed.
        if (!RunTarIn(tree,
                      {"-a", "-c", "-f", zip.string(), "-C", tree.string(), "project.hmi", "manifest.sha256",
                       "project.assets"},
                      fixture.Fresh("log"), message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        state.PauseTiming();
        fs::remove(zip);
        state.ResumeTiming();
    }
}

void BM_ImportPackage(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        // The destination is passed on without being created, unlike in the bsdtar extraction
        // below.
        const fs::path destination = fixture.Fresh("import");
        const std::string message = ImportPackageTask({}, kProjects, fixture.zip, destination);
        if (!message.empty()) {
            state.SkipWithError(message.c_str());
            break;
        }
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
}

void BM_BsdtarExtractAlone(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        const fs::path destination = fixture.Fresh("extract");
        // Has to exist before tar starts: RunTarIn opens it as the working folder and -C changes
        // into it.
        fs::create_directory(destination);
        std::string message;
        if (!RunTarIn(destination, {"-xf", fixture.zip.string(), "-C", destination.string()}, fixture.Fresh("log"),
                      message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        state.PauseTiming();
        // Removed untimed after each round, since one unpacked tree takes over 250 MiB of disk.
        fs::remove_all(destination);
        state.ResumeTiming();
    }
}

}  // namespace

// Tar's work is not done on the benchmark's own thread, whose CPU time would miss it, so all four
// are compared by wall clock. Three fixed rounds keep the library from choosing a count itself.
BENCHMARK(BM_ExportPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BsdtarPackAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BsdtarExtractAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
