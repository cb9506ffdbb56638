#include "display/raster_decode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace {

// A picture's file bytes as ImageMagick writes them; format overrides the name's extension.
std::string Written(const TempFolder& folder, const std::string& name, const std::string& arguments,
                    const std::string& format = "") {
    const auto file = folder.path() / name;
    const std::string command = "convert " + arguments + " " + format + "'" + file.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Refusal(const std::string& bytes, std::uint64_t max_bytes = 64u << 20) {
    try {
        DecodeRaster(bytes, max_bytes);
    } catch (const RasterOverBudget&) {
        return "over budget";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// A BMP may store its rows top first, saying so by a negative height: the same picture as the
// usual bottom-up file, not a size to refuse.
TEST(RasterDecode, TopDownBmpDecodesAsItsPicture) {
    const TempFolder folder("raster-decode");
    const std::string bottom_up = Written(folder, "rows.bmp", "-size 5x3 gradient:red-blue", "BMP3:");
    ASSERT_EQ(bottom_up.size(), 54u + 3u * 16u) << "24-bit rows of 15 bytes padded to 16";
    std::string top_down = bottom_up.substr(0, 54);
    for (int row = 2; row >= 0; --row) top_down += bottom_up.substr(54 + row * 16, 16);
    const std::int32_t negative = -3;
    std::memcpy(top_down.data() + 22, &negative, 4);

    const hmi_svg::RgbaImage expected = DecodeRaster(bottom_up, 64u << 20);
    const hmi_svg::RgbaImage image = DecodeRaster(top_down, 64u << 20);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.pixels, expected.pixels);
    EXPECT_GT(image.pixels[0], image.pixels[2]) << "the top row is the red one";
}

// The limits are checked in the bytes that are decoded: a header that claims more than 4096 a
// side or more than the budget is refused before a pixel is made.
TEST(RasterDecode, LimitsAreCheckedInTheDecodedBytes) {
    const TempFolder folder("raster-decode");
    std::string png = Written(folder, "small.png", "-size 3x2 xc:white");
    EXPECT_EQ(Refusal(png, 3 * 2 * 4), "");
    EXPECT_EQ(Refusal(png, 3 * 2 * 4 - 1), "over budget");
    // 16384 x 16384 in the header; its checksum is not checked by the decoder.
    png[18] = '\x40';
    png[22] = '\x40';
    EXPECT_EQ(Refusal(png), "图片尺寸上限4096×4096");
    EXPECT_EQ(Refusal(Written(folder, "tall.bmp", "-size 1x4097 xc:white", "BMP3:")), "图片尺寸上限4096×4096");
    EXPECT_EQ(Refusal(Written(folder, "picture.gif", "-size 3x2 xc:white")), "无法解码图片");
    EXPECT_EQ(Refusal(""), "无法解码图片");
}

}  // namespace
