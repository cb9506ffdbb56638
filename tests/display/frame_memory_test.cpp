#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "display/frame_memory.h"
#include "model/project/project_model_test_support.h"
#include "platform/large_pages.h"

namespace {

// A model whose page i (ids from 1) holds widgets_per_page[i] widgets, open on `current`.
std::unique_ptr<TestProjectModel> ModelOfPages(const std::vector<std::size_t>& widgets_per_page, int current) {
    auto model = MakeModel();
    int id = 0;
    for (std::size_t page = 0; page < widgets_per_page.size(); ++page) {
        for (std::size_t w = 0; w < widgets_per_page[page]; ++w) {
            HmiWidget widget;
            widget.id = ++id;
            widget.page_id = static_cast<int>(page) + 1;
            model->widgets.push_back(widget);
        }
    }
    model->current_page_id = current;
    return model;
}

TEST(FrameMemory, PreparesTheCurrentPageAndTheLargestOther) {
    struct Case {
        std::vector<std::size_t> pages;
        int current;
        std::size_t prepared;
    };
    const Case cases[] = {
        {{0, 3000}, 1, 3000},          // opened on an empty page beside a large one
        {{3000, 10}, 1, 3010},         // opened on the large page
        {{100, 2000, 4000}, 2, 6000},  // the largest other page, not every other page
        {{100, 2000, 4000}, 9, 4000},  // a current page that holds no widget
        {{}, 1, 0},
    };
    for (const Case& c : cases) {
        const auto model = ModelOfPages(c.pages, c.current);
        EXPECT_EQ(hmi::WidgetsOfFramesToPrepare(*model), c.prepared) << "current page " << c.current;
    }
}

TEST(FrameMemory, ASwitchFromAnEmptyFirstPageFindsItsMemoryPrepared) {
    const auto model = ModelOfPages({0, 2000}, 1);
    hmi::PrepareFrameMemory(*model);
    hmi::AwaitFrameMemory();
    const hmi::platform::LargePageMemory taken = hmi::platform::LargePageMemory::Prepared(std::size_t{16} << 20);
    EXPECT_NE(taken.data(), nullptr);
    // What is left of them goes back to the system, for the tests after.
    hmi::platform::PrepareLargePages(0);
}

}  // namespace
