#include "display/raster_decode.h"

#include <stb/stb_image.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "display/picture_file.h"

namespace {

constexpr const char* kUndecodable = "无法解码图片";
constexpr const char* kPixelsUnreadable = "读取图片像素失败";
constexpr std::size_t kSignatureBytes = 26;

struct StbPixelsDeleter {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::uint32_t ReadBigEndian32(const unsigned char* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

std::uint32_t ReadLittleEndian32(const unsigned char* at) {
    return (std::uint32_t{at[3]} << 24) | (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[1]} << 8) | at[0];
}

// PNG, JPEG or BMP by the file's first bytes. The decoder library recognises more formats by
// content and tries them in turn, these three first: the PNG signature and the BMP header size
// are exactly what it tests for them, and no later format's test accepts bytes that start like
// one of the three, so no other decoder ever sees them.
bool HasAllowedSignature(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return true;
    if (bytes.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return true;
    if (bytes.size() < 18 || bytes.compare(0, 2, "BM") != 0) return false;
    const std::uint32_t header = ReadLittleEndian32(data + 14);
    return header == 12 || header == 40 || header == 56 || header == 108 || header == 124;
}

// A PNG or BMP header that declares no pixels: the decoder calls that undecodable, but the
// user's fault is the picture's size.
bool DeclaresNoPixels(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && bytes.compare(12, 4, "IHDR") == 0)
        return ReadBigEndian32(data + 16) == 0 || ReadBigEndian32(data + 20) == 0;
    if (bytes.size() >= 26 && bytes.compare(0, 2, "BM") == 0)
        return ReadLittleEndian32(data + 18) == 0 || ReadLittleEndian32(data + 22) == 0;
    return false;
}

}  // namespace

RasterHeader ReadRasterHeader(const std::filesystem::path& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return RasterHeader{0, 0, kUndecodable};
    std::string start(kSignatureBytes, '\0');
    start.resize(std::fread(start.data(), 1, start.size(), file.get()));
    if (!HasAllowedSignature(start) || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return RasterHeader{0, 0, kUndecodable};
    // Only the header is read, however large the file: the frame that asks pays for no pixels.
    RasterHeader header;
    int channels = 0;
    if (!stbi_info_from_file(file.get(), &header.width, &header.height, &channels))
        return DeclaresNoPixels(start) ? RasterHeader{} : RasterHeader{0, 0, kUndecodable};
    return header;
}

hmi_svg::RgbaImage DecodeRasterPixels(const std::filesystem::path& path, std::uintmax_t file_bytes, int width,
                                      int height) {
    std::string bytes;
    // The file may have been replaced since its header was read: its bytes are checked again.
    if (!ReadPictureFile(path, file_bytes, bytes) || !HasAllowedSignature(bytes))
        throw std::runtime_error(kUndecodable);
    hmi_svg::RgbaImage image;
    int channels = 0;
    std::unique_ptr<stbi_uc, StbPixelsDeleter> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                              &image.width, &image.height, &channels, 4));
    if (!pixels || image.width != width || image.height != height) throw std::runtime_error(kPixelsUnreadable);
    bytes = {};
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    image.pixels.assign(pixels.get(), pixels.get() + size);
    return image;
}
