// The editable SVG import of a 128-shape drawing (conversion, placement and the undo step),
// into an empty project and into one of 2,000 widgets; beside them the conversion alone as the
// anchor.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "../../tests/model/project/project_model_test_support.h"
#include "display/svg/svg_shapes.h"
#include "editor/editor_state.h"
#include "editor/vector/vector_widget_operations.h"

namespace {

// 16 x 8 shapes: squares with a notch and circles, alternating, each its own colour.
std::string DrawingOf128Shapes() {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"400\" viewBox=\"0 0 800 400\">";
    for (int i = 0; i < 128; ++i) {
        const int x = 10 + 50 * (i % 16);
        const int y = 10 + 50 * (i / 16);
        const std::string colour = "#" + std::string(1, "0369c"[i % 5]) + "0" + std::string(1, "48ae"[i % 4]) + "0a0";
        if (i % 2 == 0) {
            svg += "<path id=\"p" + std::to_string(i) + "\" fill=\"" + colour + "\" d=\"M" + std::to_string(x) + " " +
                   std::to_string(y) + "h30v30h-10v-10h-10v10h-10z\"/>";
        } else {
            svg += "<circle fill=\"" + colour + "\" cx=\"" + std::to_string(x + 15) + "\" cy=\"" +
                   std::to_string(y + 15) + "\" r=\"14\"/>";
        }
    }
    return svg + "</svg>";
}

// The undo step copies the whole model, so the project's size counts.
std::unique_ptr<TestProjectModel> ProjectOf(int widgets) {
    auto model = MakeModel();
    model->current_page_id = model->pages.front().id;
    model->widgets = std::vector<HmiWidget>(static_cast<std::size_t>(widgets));
    for (int i = 0; i < widgets; ++i) model->widgets[static_cast<std::size_t>(i)].id = i + 1;
    model->next_widget_id = widgets + 1;
    return model;
}

void BM_ConvertSvg128(benchmark::State& state) {
    const std::string svg = DrawingOf128Shapes();
    for (auto _ : state) benchmark::DoNotOptimize(hmi_svg::ConvertEditable(svg));
}
BENCHMARK(BM_ConvertSvg128)->Unit(benchmark::kMillisecond);

void BM_ImportSvg128(benchmark::State& state) {
    const std::string svg = DrawingOf128Shapes();
    auto model = ProjectOf(static_cast<int>(state.range(0)));
    hmi::EditorState editor;
    std::string message;
    for (auto _ : state) {
        if (!hmi::ImportEditableSvg(*model, editor, svg, message)) throw std::runtime_error(message);
        state.PauseTiming();
        if (model->widgets.size() != static_cast<std::size_t>(state.range(0)) + 128 || !model->Undo())
            throw std::runtime_error("the import did not add 128 widgets as one undo step");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportSvg128)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
