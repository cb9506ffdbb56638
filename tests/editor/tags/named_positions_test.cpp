#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "editor/tags/named_positions.h"

namespace {

struct NameAt {
    const std::vector<std::string>* names;
    std::string_view operator()(std::size_t at) const { return (*names)[at]; }
};

// Grown far past its first room, every name is still found at its first position, a repeated
// name keeps the first, and a name never held is not found.
TEST(NamedPositions, KeepsTheFirstPositionOfEachNameAsItGrows) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("Tag" + std::to_string(i));
    names.push_back("Tag17");
    names.push_back("");
    NamedPositions<NameAt> positions(4, NameAt{&names});
    for (std::size_t at = 0; at < names.size(); ++at) {
        const std::size_t held = positions.Insert(at);
        EXPECT_EQ(held, names[at] == "Tag17" ? 17u : at) << names[at];
    }
    for (std::size_t at = 0; at < 5000; ++at) ASSERT_EQ(positions.Find(names[at]), at) << names[at];
    EXPECT_EQ(positions.Find(""), 5001u);
    EXPECT_EQ(positions.Find("Tag5000"), NamedPositions<NameAt>::kNone);
    EXPECT_EQ(positions.Find("tag1"), NamedPositions<NameAt>::kNone);
}

}  // namespace
