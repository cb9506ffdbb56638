/*
 * Runs ResolveImageReference over a table of references against the folder /line1. Each case must
 * give either a path or an error that quotes the reference.
 */
#include "model/storage/image_reference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(ImageReference, ResolvesAgainstTheProjectFolder) {
    struct Case {
        const char* reference;
        const char* path;  // empty: not found here
    };
    // Backslashes separate and dot parts are folded away, so the third case ends in /line1/pics. A
    // drive letter counts only with a separator after its colon: C:logo.png is a plain name in the
    // project folder.
    const Case cases[] = {
        {"img/logo.png", "/line1/img/logo.png"},
        {"img\\logo.png", "/line1/img/logo.png"},
        {"img\\..\\pics/./logo.png", "/line1/pics/logo.png"},
        {"../shared\\logo.png", "/shared/logo.png"},
        {"\\pics\\logo.png", "/pics/logo.png"},
        {"/pics/logo.png", "/pics/logo.png"},
        {"D:\\pics\\logo.png", ""},
        {"d:/pics/logo.png", ""},
        {"C:logo.png", "/line1/C:logo.png"},
        {"a:b.png", "/line1/a:b.png"},
        {"C:", "/line1/C:"},
        {"\\\\server\\share\\logo.png", ""},
        {"//server/share/logo.png", ""},
    };
    for (const Case& c : cases) {
        const ImageReferenceTarget target = ResolveImageReference("/line1", c.reference);
        EXPECT_EQ(target.path, std::filesystem::path(c.path)) << c.reference;
        EXPECT_EQ(target.error.empty(), *c.path != '\0') << c.reference;
        if (!target.error.empty()) {
            EXPECT_NE(target.error.find(c.reference), std::string::npos) << "the error names the reference";
        }
    }
    // With an empty project folder the result stays relative.
    EXPECT_EQ(ResolveImageReference("", "img/logo.png").path, std::filesystem::path("img/logo.png"));
}

}  // namespace
