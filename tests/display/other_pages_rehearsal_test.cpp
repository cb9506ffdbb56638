#include <gtest/gtest.h>

#include <cstdint>

#include "display/other_pages_rehearsal.h"

namespace {

// When a slice of the pages not shown is due: never before the page shown has settled; at once for
// the first pass; always while a pass is under way; otherwise only once the rest since the last pass
// began is over, however long that pass took.
TEST(OtherPagesRehearsal, ASliceIsDueWhileAPassIsUnderWayOrOnceTheRestSinceTheLastBeganIsOver) {
    using hmi::kOtherPagesRestFrames;
    struct Case {
        const char* what;
        hmi::OtherPagesRehearsal pass;
        std::uint64_t frame;
        bool settled;
        bool due;
    };
    const std::uint64_t rest = kOtherPagesRestFrames;
    const Case cases[] = {
        {"none yet, settled", {}, 0, true, true},
        {"none yet, the page shown still recording", {}, 0, false, false},
        {"under way", {40, true, true, 7, 0}, 8, true, true},
        {"under way, the page shown still recording", {40, true, true, 7, 0}, 8, false, false},
        {"done, resting", {0, false, true, 7, 1}, 7 + rest - 1, true, false},
        {"done, rest over", {0, false, true, 7, 1}, 7 + rest, true, true},
        {"done, rest over, the page shown still recording", {0, false, true, 7, 1}, 7 + rest, false, false},
        {"done in frame 0, resting", {0, false, true, 0, 1}, 0, true, false},
        {"done long ago", {0, false, true, 7, 1}, UINT64_MAX, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(hmi::OtherPagesSliceDue(c.pass, c.frame, c.settled), c.due) << c.what;
}

// A slice carries on the pass under way from where the last ended; one due with none under way
// begins a pass from the first widget, noting its frame. A pass ends when a slice reaches the end of
// the widgets, also of a model grown shorter since the slice before, or of none.
TEST(OtherPagesRehearsal, APassBeginsAtTheFirstWidgetGoesOnWhereItStoppedAndEndsAtTheLast) {
    hmi::OtherPagesRehearsal pass;
    hmi::BeginOtherPagesSlice(pass, 12);
    EXPECT_TRUE(pass.under_way);
    EXPECT_EQ(pass.next_widget, 0u);
    EXPECT_EQ(pass.began_at, 12u);
    hmi::EndOtherPagesSlice(pass, 300, 1000);
    EXPECT_TRUE(pass.under_way);
    hmi::BeginOtherPagesSlice(pass, 13);
    EXPECT_EQ(pass.next_widget, 300u) << "goes on";
    EXPECT_EQ(pass.began_at, 12u) << "the pass's frame kept";
    EXPECT_EQ(pass.passes_ended, 0u);
    hmi::EndOtherPagesSlice(pass, 1000, 1000);
    EXPECT_FALSE(pass.under_way);
    EXPECT_EQ(pass.passes_ended, 1u);
    EXPECT_FALSE(hmi::OtherPagesSliceDue(pass, 13, true));

    hmi::BeginOtherPagesSlice(pass, 12 + hmi::kOtherPagesRestFrames);
    EXPECT_EQ(pass.next_widget, 0u) << "a new pass";
    hmi::EndOtherPagesSlice(pass, 500, 200);
    EXPECT_FALSE(pass.under_way) << "past the end of a model grown shorter";
    hmi::BeginOtherPagesSlice(pass, 500);
    hmi::EndOtherPagesSlice(pass, 0, 0);
    EXPECT_FALSE(pass.under_way) << "no widget";
    EXPECT_EQ(pass.passes_ended, 3u);
}

// What a pass notes of each page's faces: the sums of the faces kept of each, told once the pass
// ends, with the most any page's faces add of each kind; the next pass starts over.
TEST(OtherPagesRehearsal, APassEndsWithTheMostAnyPageAddsOfEachKind) {
    hmi::OtherPagesRehearsal pass;
    hmi::BeginOtherPagesSlice(pass, 0);
    hmi::AddPageFace(pass, 2, {100, 150, 2});
    hmi::AddPageFace(pass, 3, {90, 300, 1});
    hmi::EndOtherPagesSlice(pass, 2, 3);
    EXPECT_EQ(pass.largest_page.vertices, 0u) << "the pass under way";
    hmi::BeginOtherPagesSlice(pass, 1);
    hmi::AddPageFace(pass, 2, {30, 10, 1});
    hmi::AddPageFace(pass, 3, {});
    hmi::EndOtherPagesSlice(pass, 3, 3);
    EXPECT_EQ(pass.largest_page.vertices, 130u);
    EXPECT_EQ(pass.largest_page.indices, 300u);
    EXPECT_EQ(pass.largest_page.commands, 3u);
    EXPECT_EQ(hmi::PageFacesSize(pass, 2).indices, 160u);
    EXPECT_EQ(hmi::PageFacesSize(pass, 3).vertices, 90u);
    EXPECT_EQ(hmi::PageFacesSize(pass, 7).vertices, 0u) << "a page the pass did not see";

    hmi::BeginOtherPagesSlice(pass, 2 * hmi::kOtherPagesRestFrames);
    hmi::AddPageFace(pass, 3, {5, 6, 1});
    hmi::EndOtherPagesSlice(pass, 3, 3);
    EXPECT_EQ(pass.largest_page.vertices, 5u) << "started over";
    EXPECT_EQ(pass.largest_page.indices, 6u);
    EXPECT_EQ(hmi::PageFacesSize(pass, 2).vertices, 0u) << "not seen by the last pass";
    hmi::BeginOtherPagesSlice(pass, 4 * hmi::kOtherPagesRestFrames);
    hmi::EndOtherPagesSlice(pass, 3, 3);
    EXPECT_EQ(pass.largest_page.vertices, 0u) << "no page not shown";
}

}  // namespace
