// Real SVG files from the npm icon sets (installed by tools/install-peers.sh) through the
// sanitiser, the renderer and the converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/svg/icon_corpus.h"
#include "display/svg/svg_masks.h"
#include "display/svg/svg_renderer.h"
#include "display/svg/svg_shapes.h"
#include "model/storage/svg_sanitize.h"
#include "support/temp_folder.h"
#include "support/test_programs.h"

namespace fs = std::filesystem;

namespace {

using icon_corpus::kModules;
// Pixel width of the compared pictures. The node script receives it and answers with the size it
// used, while the converted shapes are drawn at exactly this width.
constexpr int kRenderWidth = 256;
// Renders compared with resvg per set: every accepted file up to this many, else an even sample.
constexpr std::size_t kRendersPerSet = 150;
// Recorded verdicts, one "set, verdict, count" row per line with tabs between. When the verdicts
// test fails it prints a table in this same form, ready to replace the file's contents.
const fs::path kVerdicts = fs::path(RIDIDOD_SOURCE_DIR) / "tests/display/svg/svg_corpus_verdicts.tsv";

// One examined file. It can be sanitised without being converted, and artwork holds a drawing only
// when converted is true.
struct CorpusFile {
    std::string set;
    fs::path path;
    std::string sanitized;  // empty when refused
    bool converted = false;
    hmi_svg::EditableArtwork artwork;
};

using Histogram = std::map<std::string, std::map<std::string, int>>;

// Sanitises and converts the whole corpus once and lets the tests share the results through static
// members. The tests only read them, so their order does not matter.
class SvgCorpus : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const auto& set : icon_corpus::kSets) {
            for (const auto& path : icon_corpus::Files(set)) Examine(set.name, path);
        }
    }

    // Adds exactly one verdict for each file it finishes: a sanitiser refusal, a converter refusal
    // or "converted". The counts of a set therefore sum to its number of files. Only
    // std::runtime_error counts as a refusal; another exception type leaves the function.
    static void Examine(const std::string& set, const fs::path& path) {
        CorpusFile file{set, path, {}, false, {}};
        const std::string bytes = icon_corpus::ReadFile(path);
        // The set's entry appears with its first file, so a set that is not installed has no entry
        // at all, which the size check in the verdicts test notices.
        auto& verdicts = histogram_[set];
        try {
            // Assigned only when Sanitize returns, so a refused file keeps the empty text that
            // Accepted and the tests use to skip it.
            file.sanitized = hmi_svg::Sanitize(bytes);
        } catch (const std::runtime_error& e) {
            ++verdicts[std::string("sanitiser: ") + e.what()];
            files_.push_back(std::move(file));
            return;
        }
        try {
            // The converter gets the original bytes, not the sanitised text. The flag is set after
            // the call, so a throw leaves it false.
            file.artwork = hmi_svg::ConvertEditable(bytes);
            file.converted = true;
            ++verdicts["converted"];
        } catch (const std::runtime_error& e) {
            ++verdicts[std::string("converter: ") + e.what()];
        }
        files_.push_back(std::move(file));
    }

    // The pointers lead into files_, so they stay good only while that vector does not grow; it is
    // filled before the first test runs.
    static std::vector<const CorpusFile*> Accepted(const std::string& set) {
        std::vector<const CorpusFile*> accepted;
        for (const auto& file : files_) {
            if (file.set == set && !file.sanitized.empty()) accepted.push_back(&file);
        }
        return accepted;
    }

    static inline std::vector<CorpusFile> files_;
    static inline Histogram histogram_;
};

// Splits at the first and last tab, so whatever lies between them is the verdict text. A file that
// cannot be opened gives an empty histogram, which fails the comparison.
Histogram ReadVerdicts() {
    Histogram expected;
    std::ifstream in(kVerdicts);
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find('\t');
        const auto last = line.rfind('\t');
        // Skips a line with no tab, where first is npos, and a line with one tab, where both
        // searches find the same position.
        if (first == std::string::npos || first == last) continue;
        expected[line.substr(0, first)][line.substr(first + 1, last - first - 1)] = std::stoi(line.substr(last + 1));
    }
    return expected;
}

// Both maps iterate in sorted key order, so equal histograms give equal text whatever the row
// order in the recorded file.
std::string Table(const Histogram& histogram) {
    std::string out;
    for (const auto& [set, verdicts] : histogram) {
        for (const auto& [verdict, count] : verdicts) out += set + "\t" + verdict + "\t" + std::to_string(count) + "\n";
    }
    return out;
}

TEST_F(SvgCorpus, VerdictsPerIconSetStayAsRecorded) {
    // Stops here when a set is missing, before its absence could show up as changed verdicts.
    ASSERT_EQ(histogram_.size(), std::size(icon_corpus::kSets)) << "icon sets missing: run tools/install-peers.sh";
    EXPECT_EQ(Table(histogram_), Table(ReadVerdicts()))
        << "the verdicts changed; the new table for " << kVerdicts.string() << ":\n"
        << Table(histogram_);
}

TEST_F(SvgCorpus, SanitisedFilesPassTheSanitiserAgainUnchanged) {
    std::size_t checked = 0;
    for (const auto& file : files_) {
        if (file.sanitized.empty()) continue;
        EXPECT_EQ(hmi_svg::Sanitize(file.sanitized), file.sanitized) << file.path;
        ++checked;
    }
    // Without this count, an empty corpus would pass because the loop checked nothing.
    EXPECT_GT(checked, 0u) << "icon sets missing: run tools/install-peers.sh";
}

struct Comparison {
    double iou;
    std::string file;
};

// resvg renders the original files in one node process; ours renders the sanitised text at the
// same pixel size.
std::vector<Comparison> CompareWithResvg(const std::vector<const CorpusFile*>& files) {
    TempFolder folder;
    const fs::path list = folder.path() / "files.txt";
    {
        // The inner scope closes the stream, so the whole list is written before node opens it.
        std::ofstream out(list);
        for (const auto* file : files) out << file->path.string() << "\n";
    }
    const std::string command =
        "node '" + icon_corpus::kResvgScript.string() + "' '" + list.string() + "' " + std::to_string(kRenderWidth);
    // pclose is the deleter, so the pipe is also closed when a short read throws below.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(MarkedCommand(command).c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot start node");
    std::vector<Comparison> comparisons;
    // Answers are read in the order of the list: two 32-bit numbers, width and height, then one
    // alpha byte per pixel. A 256 x 128 picture takes 8 + 32768 bytes, and reading one byte too
    // few would shift every later answer.
    for (const auto* file : files) {
        std::uint32_t size[2] = {0, 0};
        if (std::fread(size, sizeof size[0], 2, pipe.get()) != 2) throw std::runtime_error("node stopped");
        svg_test::AlphaMask theirs{static_cast<int>(size[0]), static_cast<int>(size[1]), {}};
        theirs.alpha.resize(static_cast<std::size_t>(size[0]) * size[1]);
        if (std::fread(theirs.alpha.data(), 1, theirs.alpha.size(), pipe.get()) != theirs.alpha.size()) {
            throw std::runtime_error("node stopped");
        }
        // An answer of zero size keeps the score 0, so it counts as a mismatch instead of dropping
        // out of the sample.
        double iou = 0.0;
        if (theirs.width > 0 && theirs.height > 0) {
            const auto ours =
                svg_test::AlphaOf(hmi_svg::RenderSanitizedRgba(file->sanitized, theirs.width, theirs.height));
            iou = svg_test::MaskIoU(ours, theirs);
        }
        comparisons.push_back({iou, file->path.lexically_relative(kModules).string()});
    }
    return comparisons;
}

TEST_F(SvgCorpus, AcceptedFilesRenderLikeResvg) {
    std::vector<const CorpusFile*> sample;
    for (const auto& set : icon_corpus::kSets) {
        const auto accepted = Accepted(set.name);
        // Rounding up keeps the sample within the limit: 150 files give stride 1, 151 give stride
        // 2 and so 76 files, 400 give stride 3 and so 134.
        const std::size_t stride = std::max<std::size_t>(1, (accepted.size() + kRendersPerSet - 1) / kRendersPerSet);
        for (std::size_t i = 0; i < accepted.size(); i += stride) sample.push_back(accepted[i]);
    }
    ASSERT_FALSE(sample.empty());
    auto comparisons = CompareWithResvg(sample);
    // Ascending, so the worst matches come first for the report below.
    std::sort(comparisons.begin(), comparisons.end(),
              [](const Comparison& a, const Comparison& b) { return a.iou < b.iou; });
    const auto close =
        std::count_if(comparisons.begin(), comparisons.end(), [](const Comparison& c) { return c.iou >= 0.98; });
    std::string worst;
    for (std::size_t i = 0; i < std::min<std::size_t>(10, comparisons.size()); ++i) {
        worst += "  " + std::to_string(comparisons[i].iou) + "  " + comparisons[i].file + "\n";
    }
    // One file in a hundred may fall short: of 1000 sampled files, 990 must reach 0.98.
    EXPECT_GE(static_cast<double>(close), 0.99 * comparisons.size())
        << close << " of " << comparisons.size() << " files within 0.98; the worst:\n"
        << worst;
    // Printed on success too, so the worst files can be seen while the test still passes.
    std::printf("%zu of %zu sampled files with IoU >= 0.98; the worst:\n%s", static_cast<std::size_t>(close),
                comparisons.size(), worst.c_str());
}

TEST_F(SvgCorpus, ConvertedShapesDrawLikeTheSvg) {
    std::size_t converted = 0;
    for (const auto& file : files_) {
        if (!file.converted) continue;
        ++converted;
        // Keeps the document's proportions, rounded to the nearest pixel: 48 x 24 gives 128. A
        // 1000 x 1 document would round to 0, so the height is held at 1 or more.
        const int height =
            std::max(1, static_cast<int>(kRenderWidth * file.artwork.height / file.artwork.width + 0.5f));
        const auto ours = svg_test::AlphaOf(hmi_svg::RenderSanitizedRgba(file.sanitized, kRenderWidth, height));
        const auto shapes = svg_test::RasterizeShapes(file.artwork, kRenderWidth, height);
        EXPECT_GE(svg_test::MaskIoU(ours, shapes), 0.97) << file.path.lexically_relative(kModules).string();
    }
    EXPECT_GT(converted, 0u);
}

}  // namespace
