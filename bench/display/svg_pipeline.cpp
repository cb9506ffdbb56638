// The SVG pipeline against its goals:
// - every icon of the npm corpus (tools/install-peers.sh) that the sanitiser accepts, sanitised
//   and rendered 64 pixels wide by us, in this process and through the bounded renderer's helper
//   process (its processor time included), beside resvg rendering the same files in node in the
//   same run (processor time per file; goal: the bounded path at most 1.5 x resvg);
// - the sanitiser on a 256 KiB document of 512 elements (goal < 5 ms), beside libxml2's reader
//   alone walking the same bytes;
// - the converter on 128 filled shapes of one path, each a sub-path of 129 points (goal < 50 ms),
//   beside the sanitiser alone on the same document, and on the drawings that hold librsvg.
#include <benchmark/benchmark.h>

#include <libxml/xmlreader.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/svg/bounded_svg_renderer.h"
#include "display/svg/icon_corpus.h"
#include "display/svg/svg_renderer.h"
#include "display/svg/svg_shapes.h"
#include "model/storage/svg_sanitize.h"
#include "support/resource_usage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 64;
constexpr int kResvgRepeat = 3;

struct CorpusFile {
    fs::path path;
    std::string bytes;
    int height = 0;  // at kWidth, as resvg sizes it
};

struct Corpus {
    std::vector<CorpusFile> files;
    double resvg_seconds_per_file = 0.0;
};

// The accepted files and resvg's time for them, measured once in one node process.
const Corpus& AcceptedCorpus() {
    static const Corpus corpus = [] {
        Corpus loaded;
        for (const auto& set : icon_corpus::kSets) {
            for (const auto& path : icon_corpus::Files(set)) {
                std::string bytes = icon_corpus::ReadFile(path);
                try {
                    hmi_svg::Sanitize(bytes);
                } catch (const std::runtime_error&) {
                    continue;
                }
                loaded.files.push_back({path, std::move(bytes), 0});
            }
        }
        const fs::path list = fs::temp_directory_path() / "rididod-svg-bench-files.txt";
        {
            std::ofstream out(list);
            for (const auto& file : loaded.files) out << file.path.string() << "\n";
        }
        const std::string command = "node '" + icon_corpus::kResvgScript.string() + "' '" + list.string() + "' " +
                                    std::to_string(kWidth) + " " + std::to_string(kResvgRepeat);
        std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
        for (auto& file : loaded.files) {
            std::uint32_t size[2] = {0, 0};
            if (!pipe || std::fread(size, sizeof size[0], 2, pipe.get()) != 2) throw std::runtime_error("node failed");
            file.height = static_cast<int>(size[1]);
        }
        std::uint64_t total_ns = 0;
        if (std::fread(&total_ns, sizeof total_ns, 1, pipe.get()) != 1) throw std::runtime_error("node failed");
        fs::remove(list);
        loaded.resvg_seconds_per_file = total_ns * 1e-9 / kResvgRepeat / std::max<std::size_t>(loaded.files.size(), 1);
        std::erase_if(loaded.files, [](const CorpusFile& file) { return file.height <= 0; });
        return loaded;
    }();
    return corpus;
}

void BM_RenderCorpusAt64(benchmark::State& state) {
    const Corpus& corpus = AcceptedCorpus();
    if (corpus.files.empty()) {
        state.SkipWithError("no icon corpus: run tools/install-peers.sh");
        return;
    }
    std::clock_t processor = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        for (const auto& file : corpus.files) {
            benchmark::DoNotOptimize(hmi_svg::RenderSanitizedRgba(hmi_svg::Sanitize(file.bytes), kWidth, file.height));
        }
        processor += std::clock() - start;
    }
    const double files = static_cast<double>(corpus.files.size());
    state.counters["files"] = files;
    // Processor time on both sides, so that the load of the machine weighs on neither alone.
    state.counters["ours_us_per_file"] =
        processor * 1e6 / CLOCKS_PER_SEC / (files * static_cast<double>(state.iterations()));
    state.counters["resvg_us_per_file"] = corpus.resvg_seconds_per_file * 1e6;
}
BENCHMARK(BM_RenderCorpusAt64)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same through the helper process; the helper ends with each iteration, so its processor
// time (its start included) is counted with this process's.
void BM_RenderCorpusAt64Bounded(benchmark::State& state) {
    const Corpus& corpus = AcceptedCorpus();
    if (corpus.files.empty()) {
        state.SkipWithError("no icon corpus: run tools/install-peers.sh");
        return;
    }
    double seconds = 0.0;
    double helper_seconds = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        const double children = ResourceUsage(RUSAGE_CHILDREN).processor_seconds;
        {
            hmi_svg::BoundedSvgRenderer renderer(SVG_RENDER_HELPER);
            for (const auto& file : corpus.files) {
                benchmark::DoNotOptimize(renderer.RenderSanitized(hmi_svg::Sanitize(file.bytes), kWidth, file.height));
            }
        }
        const double helper = ResourceUsage(RUSAGE_CHILDREN).processor_seconds - children;
        helper_seconds += helper;
        seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC + helper;
    }
    const double files = static_cast<double>(corpus.files.size());
    state.counters["files"] = files;
    // The helper's share: the rest is this process's (the sanitiser's, and the exchange's).
    state.counters["helper_us_per_file"] = helper_seconds * 1e6 / (files * static_cast<double>(state.iterations()));
    state.counters["ours_us_per_file"] = seconds * 1e6 / (files * static_cast<double>(state.iterations()));
    state.counters["resvg_us_per_file"] = corpus.resvg_seconds_per_file * 1e6;
    state.counters["ours_over_resvg"] =
        seconds / (files * static_cast<double>(state.iterations())) / corpus.resvg_seconds_per_file;
}
BENCHMARK(BM_RenderCorpusAt64Bounded)->Unit(benchmark::kMillisecond)->Iterations(3);

// 512 elements filling 256 KiB: 511 paths of numbers under the root.
std::string LargestSanitizerInput() {
    const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\">";
    const std::string tail = "</svg>";
    const std::size_t per_path = (262144 - head.size() - tail.size()) / 511;
    std::string svg = head;
    for (int i = 0; i < 511; ++i) {
        std::string path = "<path fill=\"#123456\" d=\"M1 1";
        const std::string closing = "Z\"/>";
        char step[32];
        std::snprintf(step, sizeof step, "L%d.25 -%d", 100 + i, 200 + i);
        while (path.size() + closing.size() + 12 <= per_path) path += step;
        path += closing;
        svg += path;
    }
    return svg + tail;
}

void BM_SanitizeLargest(benchmark::State& state) {
    const std::string svg = LargestSanitizerInput();
    for (auto _ : state) benchmark::DoNotOptimize(hmi_svg::Sanitize(svg));
    state.counters["bytes"] = static_cast<double>(svg.size());
}
BENCHMARK(BM_SanitizeLargest)->Unit(benchmark::kMillisecond);

// The anchor: libxml2's pull reader visiting every node and attribute of the same bytes.
void BM_XmlReaderAloneOnLargest(benchmark::State& state) {
    const std::string svg = LargestSanitizerInput();
    for (auto _ : state) {
        xmlTextReaderPtr reader =
            xmlReaderForMemory(svg.data(), static_cast<int>(svg.size()), nullptr, nullptr, XML_PARSE_NONET);
        std::size_t seen = 0;
        while (xmlTextReaderRead(reader) == 1) {
            while (xmlTextReaderMoveToNextAttribute(reader) == 1) seen += xmlStrlen(xmlTextReaderConstValue(reader));
        }
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_XmlReaderAloneOnLargest)->Unit(benchmark::kMillisecond);

// 128 regular 128-gons in a 16 x 8 grid, each a sub-path closed by repeating its first point
// (129 points); a numeric attribute holds at most 32 KiB, so 8 filled paths of 16 sub-paths each.
std::string LargestConverterInput() {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"480\">";
    char number[64];
    for (int row = 0; row < 8; ++row) {
        svg += "<path d=\"";
        for (int column = 0; column < 16; ++column) {
            const double cx = 30 + column * 60;
            const double cy = 30 + row * 60;
            for (int i = 0; i <= 128; ++i) {
                const double angle = 2 * 3.141592653589793 * (i % 128) / 128;
                std::snprintf(number, sizeof number, "%c%.1f %.1f", i == 0 ? 'M' : 'L', cx + 25 * std::cos(angle),
                              cy + 25 * std::sin(angle));
                svg += number;
            }
            svg += "Z";
        }
        svg += "\"/>";
    }
    return svg + "</svg>";
}

void BM_ConvertLargest(benchmark::State& state) {
    const std::string svg = LargestConverterInput();
    for (auto _ : state) {
        const auto artwork = hmi_svg::ConvertEditable(svg);
        if (artwork.shapes.size() != 128) state.SkipWithError("the worst case did not convert");
        benchmark::DoNotOptimize(artwork);
    }
    state.counters["bytes"] = static_cast<double>(svg.size());
}
BENCHMARK(BM_ConvertLargest)->Unit(benchmark::kMillisecond);

void BM_SanitizeConverterInput(benchmark::State& state) {
    const std::string svg = LargestConverterInput();
    for (auto _ : state) benchmark::DoNotOptimize(hmi_svg::Sanitize(svg));
}
BENCHMARK(BM_SanitizeConverterInput)->Unit(benchmark::kMillisecond);

// The converter on each drawing that holds librsvg for seconds (tests/display/svg/hostile): it
// draws nothing itself, so each is converted or refused within the converter's own limits.
void BM_ConvertHostile(benchmark::State& state) {
    std::vector<std::string> drawings;
    for (const auto& entry : fs::directory_iterator(fs::path(RIDIDOD_SOURCE_DIR) / "tests/display/svg/hostile")) {
        drawings.push_back(icon_corpus::ReadFile(entry.path()));
    }
    for (auto _ : state) {
        for (const std::string& svg : drawings) {
            try {
                benchmark::DoNotOptimize(hmi_svg::ConvertEditable(svg));
            } catch (const std::runtime_error&) {
            }
        }
    }
    state.counters["drawings"] = static_cast<double>(drawings.size());
}
BENCHMARK(BM_ConvertHostile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
