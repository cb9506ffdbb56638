// Real icons imported as editable widgets and drawn by the real runtime page on an Xvfb display
// of the test's own, compared with our own render of the same SVG at the same size. Each import
// is moved and scaled as a whole onto a cell of a grid (the engineer's move and resize), its
// shapes recoloured black with their own opacity on a white page, so that the screen's darkness
// is the drawn coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "display/svg/icon_corpus.h"
#include "display/svg/svg_renderer.h"
#include "display/svg/svg_shapes.h"
#include "editor/editor_state.h"
#include "editor/vector/vector_widget_operations.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "model/storage/svg_sanitize.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

constexpr float kIconBox = 80.0f;
constexpr float kCell = 92.0f;
constexpr int kColumns = 12;
constexpr int kRows = 6;
constexpr float kGridTop = 80.0f;
constexpr int kIconsPerSet = 30;
// Our render's alpha within this of 128 counts as half covered (its estimate of a pixel that an
// edge cuts through the centre lands at about 119).
constexpr int kHalfCovered = 12;
// A black square the test finds on the screen, to know where the page's origin landed.
constexpr float kMarker = 20.0f;

struct PlacedIcon {
    std::string file;
    std::string sanitized;
    int left = 0;  // design pixels of the document's origin
    int top = 0;
    int width = 0;
    int height = 0;
};

std::uint32_t BlackWithAlphaOf(std::uint32_t packed) { return packed & 0xFF000000u; }

class SvgImportSession : public WorkbenchSessionTest<1200, 800> {
protected:
    SvgImportSession() : WorkbenchSessionTest(1200, 800) {}

    // Icons the converter accepts, an even sample of each set.
    static std::vector<std::filesystem::path> Sample() {
        std::vector<std::filesystem::path> files;
        for (const auto& set : icon_corpus::kSets) {
            const auto all = icon_corpus::Files(set);
            std::vector<std::filesystem::path> accepted;
            for (std::size_t i = 0; i < all.size() && accepted.size() < kIconsPerSet;
                 i += std::max<std::size_t>(1, all.size() / 400)) {
                try {
                    hmi_svg::ConvertEditable(icon_corpus::ReadFile(all[i]));
                    accepted.push_back(all[i]);
                } catch (const std::runtime_error&) {
                }
            }
            files.insert(files.end(), accepted.begin(), accepted.end());
        }
        return files;
    }

    // Imports each icon through the editor's import onto a grid cell of the page.
    std::vector<PlacedIcon> SaveProject(const std::vector<std::filesystem::path>& files) {
        TestProjectModel model;
        hmi::EditorState editor;
        model.NewProject();
        HmiPage& page = model.pages.front();
        page.follow_theme = false;
        page.background = 0xFFFFFFFFu;
        page.border_width = 0.0f;
        model.current_page_id = page.id;
        HmiWidget marker;
        marker.id = 1;
        marker.page_id = page.id;
        marker.type = kHmiWidgetImage;
        marker.vector_symbol = 24;
        marker.custom_path.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        marker.vector_fill = true;
        marker.vector_aspect = false;
        marker.follow_theme = false;
        marker.background = 0xFF000000u;
        marker.foreground = 0;
        marker.background_transparent = true;
        marker.x = marker.y = kMarker;
        marker.width = marker.height = kMarker;
        model.widgets.push_back(marker);
        model.next_widget_id = 2;

        std::vector<PlacedIcon> placed;
        for (const auto& file : files) {
            const std::string bytes = icon_corpus::ReadFile(file);
            const hmi_svg::EditableArtwork artwork = hmi_svg::ConvertEditable(bytes);
            const std::size_t before = model.widgets.size();
            std::string message;
            EXPECT_TRUE(hmi::ImportEditableSvg(model, editor, bytes, message)) << file << ": " << message;
            if (model.widgets.size() != before + artwork.shapes.size()) continue;
            const int cell = static_cast<int>(placed.size());
            PlacedIcon icon;
            icon.file = file.lexically_relative(icon_corpus::kModules).string();
            icon.sanitized = hmi_svg::Sanitize(bytes);
            const float scale = kIconBox / std::max(artwork.width, artwork.height);
            icon.width = static_cast<int>(std::lround(artwork.width * scale));
            icon.height = static_cast<int>(std::lround(artwork.height * scale));
            icon.left = static_cast<int>(20.0f + kCell * static_cast<float>(cell % kColumns));
            icon.top = static_cast<int>(kGridTop + kCell * static_cast<float>(cell / kColumns));
            const float sx = static_cast<float>(icon.width) / artwork.width;
            const float sy = static_cast<float>(icon.height) / artwork.height;
            for (std::size_t i = 0; i < artwork.shapes.size(); ++i) {
                const hmi_svg::EditableShape& shape = artwork.shapes[i];
                HmiWidget& widget = model.widgets[before + i];
                EXPECT_EQ(widget.custom_path, shape.path) << icon.file;
                widget.x = static_cast<float>(icon.left) + shape.x * sx;
                widget.y = static_cast<float>(icon.top) + shape.y * sy;
                widget.width = shape.width * sx;
                widget.height = shape.height * sy;
                widget.background = BlackWithAlphaOf(widget.background);
                widget.foreground = BlackWithAlphaOf(widget.foreground);
            }
            placed.push_back(std::move(icon));
        }
        std::string message;
        EXPECT_TRUE(SaveSessionProject(model, sandbox_.work() / "icons.hmi", message)) << message;
        return placed;
    }

    // Where the marker's top-left pixel is on the screen.
    static bool FindMarker(const std::vector<std::uint32_t>& screen, int width, int height, int& x, int& y) {
        for (int row = 1; row + 4 < height; ++row) {
            for (int column = 1; column + 4 < width; ++column) {
                const auto dark = [&](int dx, int dy) {
                    return (screen[static_cast<std::size_t>(row + dy) * width + column + dx] & 0xFFFFFF) == 0;
                };
                if (dark(0, 0) && dark(4, 0) && dark(0, 4) && dark(4, 4) &&
                    (screen[static_cast<std::size_t>(row) * width + column - 1] & 0xFFFFFF) == 0xFFFFFF &&
                    (screen[static_cast<std::size_t>(row - 1) * width + column] & 0xFFFFFF) == 0xFFFFFF) {
                    x = column;
                    y = row;
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(SvgImportSession, ImportedIconsOnThePageCoverWhatTheSvgCovers) {
    const std::vector<std::filesystem::path> sample = Sample();
    ASSERT_GE(sample.size(), 60u) << "icon sets missing: run tools/install-peers.sh";
    const std::size_t per_page = kColumns * kRows;
    int compared = 0;
    for (std::size_t first = 0; first < sample.size(); first += per_page) {
        const std::vector<std::filesystem::path> batch(
            sample.begin() + static_cast<std::ptrdiff_t>(first),
            sample.begin() + static_cast<std::ptrdiff_t>(std::min(sample.size(), first + per_page)));
        const std::vector<PlacedIcon> icons = SaveProject(batch);
        running_ = sandbox_.Start({"--runtime", "--project", "icons.hmi"});
        const unsigned long window = display_->AwaitDrawnWindow(running_);
        ASSERT_NE(window, 0u) << sandbox_.output();
        std::vector<hmi_svg::RgbaImage> ours;
        for (const PlacedIcon& icon : icons)
            ours.push_back(hmi_svg::RenderSanitizedRgba(icon.sanitized, icon.width, icon.height));
        // The icons' pictures render in the background: compared once the page shows them all.
        const auto poorly_covered = [&] {
            int width = 0, height = 0;
            const std::vector<std::uint32_t> screen = display_->Screen(width, height);
            int marker_x = 0, marker_y = 0;
            if (!FindMarker(screen, width, height, marker_x, marker_y)) return std::string("no marker on the screen");
            const int origin_x = marker_x - static_cast<int>(kMarker);
            const int origin_y = marker_y - static_cast<int>(kMarker);
            std::string poor;
            for (std::size_t i = 0; i < icons.size(); ++i) {
                const PlacedIcon& icon = icons[i];
                std::size_t both = 0, either = 0;
                for (int y = 0; y < icon.height; ++y) {
                    for (int x = 0; x < icon.width; ++x) {
                        const int sx = origin_x + icon.left + x;
                        const int sy = origin_y + icon.top + y;
                        if (sx >= width || sy >= height) return icon.file + " lies off the screen";
                        const std::uint32_t pixel = screen[static_cast<std::size_t>(sy) * width + sx];
                        const int alpha = ours[i].pixels[(static_cast<std::size_t>(y) * icon.width + x) * 4 + 3];
                        // A pixel whose centre lies on an edge is half covered: drawn or not, both are right.
                        if (std::abs(alpha - 128) <= kHalfCovered) continue;
                        const bool drawn = ((pixel >> 8) & 0xFF) < 128;
                        const bool rendered = alpha >= 128;
                        both += drawn && rendered;
                        either += drawn || rendered;
                    }
                }
                const double iou = either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
                if (iou < 0.95) poor += icon.file + " covers " + std::to_string(iou) + "\n";
            }
            return poor;
        };
        std::string poor;
        WaitUntil([&] { return (poor = poorly_covered()).empty(); }, kProgramStepLimit);
        Screenshot("svg-import-" + std::to_string(first / per_page));
        EXPECT_EQ(poor, "");
        compared += static_cast<int>(icons.size());
        EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
    }
    std::printf("%d imported icons compared\n", compared);
}

}  // namespace
