#include "display/raster_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/large_page_advice.h"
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

// A side of no pixels or past 4096 is the picture's size at fault in every format, however far
// past: also where the decoder's own header reader refuses the size, as PNG's did past 2^30 bytes.
TEST(RasterDecode, EveryFormatRefusesASideOutsideTheLimitAsItsSize) {
    const TempFolder folder("raster-decode");
    const std::string png = Written(folder, "small.png", "-size 3x2 xc:white");
    const std::string jpeg = Written(folder, "small.jpg", "-size 3x2 xc:white");
    const std::string bmp = Written(folder, "small.bmp", "-size 3x2 xc:white", "BMP3:");
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    const auto put = [](std::string bytes, std::size_t at, std::uint64_t value, int size, bool big_endian) {
        for (int i = 0; i < size; ++i)
            bytes[at + static_cast<std::size_t>(big_endian ? size - 1 - i : i)] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    struct Case {
        const char* format;
        std::uint64_t width;
        std::uint64_t height;
    };
    const Case cases[] = {
        {"png", 0, 2},         {"png", 3, 0},          {"png", 4097, 2},   {"png", 3, 4097},
        {"png", 16384, 16384}, {"png", 65535, 65535},  {"png", 100000, 1}, {"png", 0x7FFFFFFF, 0x7FFFFFFF},
        {"jpeg", 0, 2},        {"jpeg", 4097, 2},      {"jpeg", 3, 4097},  {"jpeg", 65535, 65535},
        {"bmp", 0, 2},         {"bmp", 4097, 2},       {"bmp", 3, 4097},   {"bmp", 65535, 65535},
        {"bmp", 100000, 1},    {"bmp", 0x7FFFFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string bytes;
        if (std::string(c.format) == "png") bytes = put(put(png, 16, c.width, 4, true), 20, c.height, 4, true);
        if (std::string(c.format) == "jpeg")
            bytes = put(put(jpeg, frame + 5, c.height, 2, true), frame + 7, c.width, 2, true);
        if (std::string(c.format) == "bmp") bytes = put(put(bmp, 18, c.width, 4, false), 22, c.height, 4, false);
        EXPECT_EQ(Refusal(bytes), "图片尺寸上限4096×4096");
    }
}

// A PNG chunk: length, type, data and the checksum of type and data.
std::string Chunk(const std::string& type, const std::string& data) {
    const auto big_endian = [](std::uint32_t value) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
        return bytes;
    };
    const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4),
                            reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return big_endian(static_cast<std::uint32_t>(data.size())) + type + data +
           big_endian(static_cast<std::uint32_t>(crc));
}

// `inflated` zero bytes, deflated.
std::string Deflated(std::uint64_t inflated) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    std::vector<unsigned char> zeros(1u << 20, 0);
    std::vector<unsigned char> out(1u << 16);
    std::string compressed;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        const std::uint64_t piece = std::min<std::uint64_t>(inflated, zeros.size());
        inflated -= piece;
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(piece);
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, inflated == 0 ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (inflated == 0 && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return compressed;
}

// A 16 x 16 RGBA PNG whose compressed data inflate to `inflated` zero bytes: 16 x 65 are its rows
// (a filter byte and 64 bytes each); anything more is data no picture of that size holds.
std::string ZeroPng(std::uint64_t inflated) {
    const std::string header("\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 13);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", Deflated(inflated)) +
           Chunk("IEND", "");
}

// The decoder's memory is bounded by what a sound picture of the size its header says needs: data
// that inflate far beyond the rows of the picture are never inflated, and the ancillary chunks kept
// past their bound are refused with that reason, while the pictures that need the most of it
// decode.
TEST(RasterDecode, DecoderMemoryIsBoundedByThePicturesSize) {
    const hmi_svg::RgbaImage inflating = DecodeRaster(ZeroPng(std::uint64_t{64} << 20), 64u << 20);
    EXPECT_EQ(inflating.pixels, std::vector<std::uint8_t>(16 * 16 * 4, 0)) << "the rows alone";
    const std::string text_bomb = Chunk("zTXt", std::string("k\0\0", 3) + Deflated(std::uint64_t{64} << 20));
    const std::string long_text = Chunk("tEXt", std::string("k\0", 2) + std::string(6u << 20, 'a'));
    for (const std::string& chunk : {text_bomb, long_text}) {
        std::string png = ZeroPng(16 * 65);
        png.insert(33, chunk);
        EXPECT_EQ(Refusal(png), "图片解码所需内存超过上限");
    }

    const TempFolder folder("raster-decode");
    struct Case {
        const char* name;
        const char* arguments;
        const char* format;
    };
    const Case cases[] = {
        {"deep-interlaced.png", "-size 1024x768 gradient:red-blue -depth 16 -alpha set -interlace PNG", "PNG64:"},
        {"progressive.jpg", "-size 1024x768 xc: +noise Random -interlace Plane -sampling-factor 1x1", "JPEG:"},
        {"alpha.bmp", "-size 1024x768 xc: +noise Random -alpha set", "BMP:"},
    };
    for (const Case& c : cases) {
        const hmi_svg::RgbaImage image = DecodeRaster(Written(folder, c.name, c.arguments, c.format), 64u << 20);
        EXPECT_EQ(image.width, 1024) << c.name;
        EXPECT_EQ(image.pixels.size(), 1024u * 768u * 4u) << c.name;
    }
}

// One pixel's RGBA values.
std::array<int, 4> PixelAt(const hmi_svg::RgbaImage& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 4u;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Each kind of picture decodes to its own colours, the right way up: a 16 x 16 picture, dark
// orange over dark blue (grey: light over dark), half transparent where the format has alpha; in
// CMYK both halves carry black ink.
TEST(RasterDecode, EachKindDecodesToItsPixels) {
    const TempFolder folder("raster-decode");
    const std::string halves = "-size 16x8 xc:'#C06000' -size 16x8 xc:'#0030C0' -append";
    const std::string grey = "-size 16x8 xc:'#C0C0C0' -size 16x8 xc:'#404040' -append -colorspace Gray";
    struct Case {
        const char* name;
        std::string arguments;
        const char* format;
        std::array<int, 4> top;
        std::array<int, 4> bottom;
        int tolerance;  // JPEG is lossy
    };
    const Case cases[] = {
        {"rgba.png",
         halves + " -alpha set -channel A -evaluate set 50% +channel",
         "PNG32:",
         {192, 96, 0, 128},
         {0, 48, 192, 128},
         1},
        {"palette.png", halves + " -type Palette", "PNG8:", {192, 96, 0, 255}, {0, 48, 192, 255}, 0},
        {"deep.png", halves + " -depth 16", "PNG48:", {192, 96, 0, 255}, {0, 48, 192, 255}, 0},
        {"grey.png", grey, "PNG:", {192, 192, 192, 255}, {64, 64, 64, 255}, 0},
        {"rgb.bmp", halves, "BMP3:", {192, 96, 0, 255}, {0, 48, 192, 255}, 0},
        {"baseline.jpg", halves + " -quality 95", "JPEG:", {192, 96, 0, 255}, {0, 48, 192, 255}, 8},
        {"progressive.jpg", halves + " -quality 95 -interlace Plane", "JPEG:", {192, 96, 0, 255}, {0, 48, 192, 255}, 8},
        {"grey.jpg", grey + " -quality 95", "JPEG:", {192, 192, 192, 255}, {64, 64, 64, 255}, 4},
        {"cmyk.jpg", halves + " -quality 95 -colorspace CMYK", "JPEG:", {192, 96, 0, 255}, {0, 48, 192, 255}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hmi_svg::RgbaImage image = DecodeRaster(Written(folder, c.name, c.arguments, c.format), 64u << 20);
        ASSERT_EQ(image.width, 16);
        ASSERT_EQ(image.height, 16);
        for (const auto& [y, expected] : {std::pair{0, c.top}, std::pair{15, c.bottom}}) {
            const std::array<int, 4> pixel = PixelAt(image, 3, y);
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(pixel[channel], expected[channel], c.tolerance) << "row " << y << " channel " << channel;
        }
    }
}

// A large picture's pixels are written once, from start to end, into memory advised for large
// pages in every format, so that the first write does not take a page fault every 4 KiB.
TEST(RasterDecode, EveryFormatDecodesIntoMemoryAdvisedForLargePages) {
    const TempFolder folder("raster-decode");
    for (const char* name : {"large.png", "large.jpg", "large.bmp"}) {
        SCOPED_TRACE(name);
        // 4 MiB of pixels hold at least one whole large page.
        const hmi_svg::RgbaImage image = DecodeRaster(Written(folder, name, "-size 1024x1024 xc:teal"), 64u << 20);
        ASSERT_EQ(image.pixels.size(), 1024u * 1024u * 4u);
        const auto middle = reinterpret_cast<std::uintptr_t>(image.pixels.data()) + image.pixels.size() / 2;
        EXPECT_TRUE(AdvisedLarge(middle));
    }
}

// A JPEG's Huffman table holds at most 256 values; sixteen counts that add up to more are refused
// with the decoder's reason, never copied past the table.
TEST(RasterDecode, AHuffmanTableOfMoreThan256CodesIsRefused) {
    const TempFolder folder("raster-decode");
    std::string jpeg = Written(folder, "baseline.jpg", "-size 16x16 xc: +noise Random");
    const std::size_t table = jpeg.find("\xFF\xC4");
    ASSERT_NE(table, std::string::npos);
    // Length (2), class and number (1), then the sixteen counts: 16 x 255 = 4080 codes.
    for (std::size_t count = 0; count < 16; ++count) jpeg[table + 5 + count] = '\xFF';
    EXPECT_EQ(Refusal(jpeg), "无法解码图片：Bogus Huffman table definition");
}

// A progressive 8 x 8 grey JPEG of zero coefficients in the scans given (spectral start and end,
// successive approximation high and low): both Huffman tables hold one symbol of one bit, a DC
// difference of 0 and an end of band, so that each scan's one block is the bit 0.
std::string ProgressiveJpeg(const std::vector<std::array<int, 4>>& scans) {
    const auto segment = [](unsigned char marker, const std::string& body) {
        const std::size_t length = body.size() + 2;
        return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xFF)} +
               body;
    };
    std::string jpeg("\xFF\xD8", 2);
    jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    jpeg += segment(0xC2, std::string("\x08\0\x08\0\x08\x01\x01\x11\0", 9));
    const std::string one_code = std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
    jpeg += segment(0xC4, std::string(1, '\x00') + one_code);
    jpeg += segment(0xC4, std::string(1, '\x10') + one_code);
    for (const auto& [start, end, high, low] : scans) {
        jpeg += segment(0xDA, std::string{'\x01', '\x01', '\0', static_cast<char>(start), static_cast<char>(end),
                                          static_cast<char>(high << 4 | low)});
        jpeg += '\x7F';  // the bit 0, padded with ones
    }
    return jpeg + std::string("\xFF\xD9", 2);
}

// Every coefficient first sent at precision 13 and refined bit by bit: 14 scans for each of the
// 64, a sound progression no encoder writes.
std::vector<std::array<int, 4>> FinestProgression() {
    std::vector<std::array<int, 4>> scans;
    for (int coefficient = 0; coefficient < 64; ++coefficient) {
        scans.push_back({coefficient, coefficient, 0, 13});
        for (int bit = 13; bit > 0; --bit) scans.push_back({coefficient, coefficient, bit, bit - 1});
    }
    return scans;
}

// Each scan costs a pass over the picture's blocks however few its bytes, and each corrupt place a
// warning: past 100 scans or 100 warnings the decode ends with the reason, up to them the picture
// shows.
TEST(RasterDecode, AJpegsScansAndCorruptPlacesAreBounded) {
    const std::vector<std::array<int, 4>> finest = FinestProgression();
    ASSERT_EQ(finest.size(), 896u);
    const std::vector<std::array<int, 4>> first_100(finest.begin(), finest.begin() + 100);
    // The band sent again at the same precision: a bogus progression, one warning per coefficient.
    const std::array<int, 4> band{1, 63, 0, 1};
    const std::vector<std::array<int, 4>> twice{{0, 0, 0, 0}, band, band};
    const std::vector<std::array<int, 4>> thrice{{0, 0, 0, 0}, band, band, band};

    EXPECT_EQ(Refusal(ProgressiveJpeg(finest)), "读取图片像素失败：JPEG扫描超过100次");
    EXPECT_EQ(Refusal(ProgressiveJpeg(thrice)), "读取图片像素失败：JPEG数据损坏超过100处");
    for (const std::string& jpeg : {ProgressiveJpeg(first_100), ProgressiveJpeg(twice)}) {
        const hmi_svg::RgbaImage image = DecodeRaster(jpeg, 64u << 20);
        ASSERT_EQ(image.pixels.size(), 8u * 8u * 4u);
        EXPECT_EQ(PixelAt(image, 7, 7), (std::array<int, 4>{128, 128, 128, 255})) << "zero coefficients are mid grey";
    }
}

}  // namespace
