#include "display/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"

namespace {

// A 256 x 256 colour JPEG of unsampled chroma, as ImageMagick writes it.
std::string JpegFile(const TempFolder& folder, const std::string& name, const std::string& arguments) {
    const auto file = folder.path() / name;
    const std::string command =
        "convert -size 256x256 xc: +noise Random -sampling-factor 1x1 " + arguments + " '" + file.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string JpegRefusal(const std::string& jpeg, std::uint64_t allowance) {
    try {
        JpegReader reader(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
        reader.DecodeRgba(allowance);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// A progressive picture keeps the coefficients of all its blocks, 3 x 32 x 32 blocks of 128 bytes
// here: refused from its header when they alone are past the allowance, and by the library when
// they and its rows are; a single-scan picture keeps rows only.
TEST(JpegDecoder, TheLibrarysMemoryIsBoundedByTheAllowance) {
    const TempFolder folder("jpeg-decoder");
    const std::string progressive = JpegFile(folder, "progressive.jpg", "-interlace Plane");
    const std::string baseline = JpegFile(folder, "baseline.jpg", "");
    constexpr std::uint64_t kCoefficients = 3u * 32u * 32u * 128u;
    EXPECT_EQ(JpegRefusal(progressive, kCoefficients - 1), "图片解码所需内存超过上限");
    EXPECT_EQ(JpegRefusal(progressive, kCoefficients), "图片解码所需内存超过上限");
    EXPECT_EQ(JpegRefusal(progressive, 2 * kCoefficients), "");
    EXPECT_EQ(JpegRefusal(baseline, kCoefficients / 2), "");
}

}  // namespace
