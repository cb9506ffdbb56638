#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/hmi_image_cache.h"
#include "model/logging/hmi_logger.h"
#include "support/counting_textures.h"
#include "support/held_svg_rendering.h"
#include "support/temp_folder.h"
#include "support/test_programs.h"

namespace {

constexpr const char* kBudget = "图片纹理缓存超过64MB，请减少图片或刷新";
constexpr const char* kSize = "图片尺寸上限4096×4096";

// Pictures made with ImageMagick in a fresh folder.
class ImageCacheTest : public ::testing::Test {
protected:
    // format: an ImageMagick prefix such as "BMP3:" that overrides the file name's extension.
    std::filesystem::path Make(const std::string& name, const std::string& arguments, const std::string& format = "") {
        const std::filesystem::path file = folder.path() / name;
        const std::string command = "convert " + arguments + " " + format + "'" + file.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }

    // The picture once its load has finished: pixels are made in the background and sent to the
    // device a frame's share at a time; each turn stands for a frame.
    HmiImage Loaded(const std::filesystem::path& path) {
        HmiImage image = cache.Load(path);
        while (image.error == HmiImageCache::kLoadingMessage) {
            std::this_thread::yield();
            cache.LoadsRunning();
            image = cache.Load(path);
        }
        return image;
    }

    TempFolder folder{"image-cache"};
    CountingTextures textures;
    HmiImageCache cache{textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER)};
};

int LogLinesWith(const std::string& text) {
    int lines = 0;
    for (const std::string& line : HmiLogger::Instance().Recent())
        lines += line.find(text) != std::string::npos ? 1 : 0;
    return lines;
}

TEST_F(ImageCacheTest, DecodesTheRasterVariants) {
    struct Case {
        const char* name;
        const char* arguments;
        const char* format;
        const char* error;  // empty: loads as a 3x2 picture
    };
    const Case cases[] = {
        {"deep.png", "-size 3x2 gradient:red-blue -depth 16", "PNG48:", ""},
        {"interlaced.png", "-size 3x2 xc:green -interlace PNG", "", ""},
        {"progressive.JPEG", "-size 3x2 xc:green -interlace Plane", "JPEG:", ""},
        {"alpha.bmp", "-size 3x2 xc:'rgba(0,255,0,0.5)' -type TrueColorAlpha", "BMP:", ""},
        // The decoder reads no run-length coded bitmaps: refused, not shown wrong.
        {"rle.bmp", "-size 3x2 xc:green -type Palette -compress RLE", "BMP3:", "无法解码图片"},
        // The file's first bytes choose the decoder: only PNG, JPEG and BMP are ever decoded.
        {"jpeg-inside.png", "-size 3x2 xc:green", "JPEG:", ""},
        {"gif-inside.png", "-size 3x2 xc:green", "GIF:", "无法解码图片"},
        {"psd-inside.jpg", "-size 3x2 xc:green", "PSD:", "无法解码图片"},
        {"tga-inside.bmp", "-size 3x2 xc:green", "TGA:", "无法解码图片"},
        {"pnm-inside.png", "-size 3x2 xc:green", "PPM:", "无法解码图片"},
    };
    for (const Case& c : cases) {
        const HmiImage image = Loaded(Make(c.name, c.arguments, c.format));
        EXPECT_EQ(image.error, c.error) << c.name;
        EXPECT_EQ(image.texture != nullptr, *c.error == '\0') << c.name;
        if (image.texture != nullptr) {
            EXPECT_EQ(image.width, 3) << c.name;
            EXPECT_EQ(image.height, 2) << c.name;
        }
    }
}

// The maker's branding images are optional: a build without them starts without a warning,
// while a branding file that is there but broken is still reported.
TEST_F(ImageCacheTest, OptionalImagesWarnOnlyWhenPresentButUnreadable) {
    const auto warnings = [](const std::string& name) {
        int count = 0;
        for (const std::string& line : HmiLogger::Instance().Recent())
            count += line.find("[WARN") != std::string::npos && line.find(name) != std::string::npos ? 1 : 0;
        return count;
    };
    std::ofstream(folder.path() / "broken.png") << "not a picture";
    for (const bool optional : {false, true}) {
        SCOPED_TRACE(optional);
        HmiLogger::Instance().ClearRecent();
        HmiImageCache images(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER), optional);
        for (const char* name : {"absent-icon.png", "broken.png"}) {
            HmiImage image = images.Load(folder.path() / name);
            while (image.error == HmiImageCache::kLoadingMessage) {
                images.LoadsRunning();
                image = images.Load(folder.path() / name);
            }
            EXPECT_EQ(image.texture, nullptr);
        }
        EXPECT_EQ(warnings("absent-icon.png"), optional ? 0 : 1);
        EXPECT_EQ(warnings("broken.png"), 1);
    }
}

TEST_F(ImageCacheTest, FullBudgetRefusesEveryFurtherPictureUntilCleared) {
    const auto large = Make("large.png", "-size 4096x4096 xc:white");
    const auto small = Make("small.png", "-size 1x1 xc:white");
    const auto svg = folder.path() / "small.svg";
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>";

    EXPECT_EQ(cache.Load(large).error, HmiImageCache::kLoadingMessage);
    EXPECT_EQ(cache.Load(small).error, HmiImageCache::kLoadingMessage);
    EXPECT_NE(Loaded(large).texture, nullptr);
    EXPECT_EQ(Loaded(small).error, kBudget) << "asked for while the large picture was on its way";
    EXPECT_EQ(cache.texture_bytes(), 64u << 20);
    const int large_textures = textures.made;
    EXPECT_EQ(Loaded(svg).error, kBudget);
    EXPECT_EQ(textures.made, large_textures) << "the refused picture makes no texture";
    EXPECT_EQ(cache.Load(small).error, kBudget) << "a refusal stays until the cache is cleared";

    cache.Clear();
    EXPECT_TRUE(textures.alive.empty());
    EXPECT_EQ(cache.texture_bytes(), 0u);
    EXPECT_NE(Loaded(small).texture, nullptr);
    EXPECT_NE(Loaded(svg).texture, nullptr);
}

// A large picture never holds the load that asks for it: the load answers at once, the pixels
// come later, and a project closed meanwhile (a clear) never gets them, also when the next
// project has a picture of the same name.
TEST_F(ImageCacheTest, PixelsDecodeAfterTheLoadAndAClearDropsThem) {
    std::filesystem::create_directories(folder.path() / "img");
    const auto picture = Make("img/a.png", "-size 4096x2048 xc:white");
    const auto closed = Make("img/b.png", "-size 4096x2048 xc:white");
    EXPECT_EQ(cache.Load(picture).error, HmiImageCache::kLoadingMessage);
    EXPECT_EQ(cache.Load(closed).error, HmiImageCache::kLoadingMessage);
    EXPECT_EQ(textures.made, 0);
    cache.Clear();
    EXPECT_FALSE(cache.LoadsRunning());

    // Decoded one after another: once the next project's picture is stored, those of the closed
    // one have ended.
    Make("img/a.png", "-size 3x2 xc:white");
    const HmiImage next = Loaded(picture);
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(next.width, 3);
    EXPECT_EQ(next.height, 2);
    EXPECT_EQ(textures.made, 1);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.texture_bytes(), 3u * 2u * 4u);
    EXPECT_FALSE(cache.LoadsRunning());

    const auto other = Make("other.png", "-size 2048x2048 xc:white");
    EXPECT_EQ(cache.Load(other).error, HmiImageCache::kLoadingMessage);
    while (cache.LoadsRunning()) std::this_thread::yield();
    EXPECT_NE(cache.Load(other).texture, nullptr) << "stored by the call that saw it finished";
}

// A large picture reaches the device in bands of rows, a texture each, and shows only once whole.
// What a frame makes is bounded by the time the device's last textures took, not by bytes: on a
// device as slow as a software driver under load (25 ns a byte, 52 ms for 2 MiB; the cache starts
// by guessing slower still) no frame spends more than its share and one smallest band, while a
// fast device takes the picture in a few frames, in the largest bands. A clear meanwhile releases
// the bands made so far.
TEST_F(ImageCacheTest, ALargePictureArrivesOverFramesWithinTheUploadTime) {
    const auto large = Make("large.png", "-size 4096x1024 xc:white");
    constexpr int kLargestBandRows = static_cast<int>(HmiImageCache::kBandBytes / (4096 * 4));
    struct Device {
        double nanoseconds_per_byte;
        int most_frames;
    };
    for (const Device device : {Device{25.0, 100000}, Device{0.1, 10}}) {
        SCOPED_TRACE(device.nanoseconds_per_byte);
        CountingTextures slow;
        slow.nanoseconds_per_byte = device.nanoseconds_per_byte;
        HmiImageCache timed(slow, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER), false,
                            [&slow] { return slow.Now(); });
        const std::chrono::nanoseconds smallest_band(
            static_cast<std::int64_t>(HmiImageCache::kSmallestBandBytes * device.nanoseconds_per_byte) + 1);
        HmiImage image = timed.Load(large);
        std::chrono::nanoseconds longest{0};
        int frames = 0;
        while (image.error == HmiImageCache::kLoadingMessage) {
            const std::chrono::nanoseconds before = slow.Now();
            timed.LoadsRunning();
            longest = std::max(longest, slow.Now() - before);
            frames += slow.Now() > before ? 1 : 0;
            image = timed.Load(large);
            std::this_thread::yield();
        }
        ASSERT_NE(image.texture, nullptr) << image.error;
        EXPECT_LE(longest, HmiImageCache::kUploadTimePerFrame + smallest_band);
        EXPECT_LE(frames, device.most_frames);
        EXPECT_EQ(slow.bytes_sent, 16u << 20) << "every row sent once";
        ASSERT_GE(image.bands.size(), 1024u / kLargestBandRows);
        if (device.nanoseconds_per_byte > 1.0) {
            EXPECT_GT(image.bands.size(), 4u * 1024u / kLargestBandRows) << "smaller bands on a slow device";
        }
        EXPECT_EQ(image.texture, image.bands.front().texture);
        int rows = 0;
        for (const HmiImageBand& band : image.bands) {
            rows += band.rows;
            EXPECT_LE(band.rows, kLargestBandRows);
            EXPECT_EQ(slow.alive.count(static_cast<ImTextureID>(band.texture)), 1u);
        }
        EXPECT_EQ(rows, 1024);
        EXPECT_EQ(timed.texture_bytes(), 16u << 20);
        EXPECT_FALSE(timed.LoadsRunning());
        timed.Clear();
        EXPECT_TRUE(slow.alive.empty()) << "every band is released";
    }

    CountingTextures slow;
    slow.nanoseconds_per_byte = 25.0;
    HmiImageCache timed(slow, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER), false, [&slow] { return slow.Now(); });
    EXPECT_EQ(timed.Load(large).error, HmiImageCache::kLoadingMessage);
    while (slow.alive.size() < 2) {
        ASSERT_TRUE(timed.LoadsRunning());
        std::this_thread::yield();
    }
    EXPECT_EQ(timed.Load(large).error, HmiImageCache::kLoadingMessage) << "never shown in part";
    timed.Clear();
    EXPECT_TRUE(slow.alive.empty());
    EXPECT_FALSE(timed.LoadsRunning());
    EXPECT_EQ(timed.texture_bytes(), 0u);
}

// A file whose pixels fail to decode once its header passed: the failure is kept and logged once
// like any other refusal.
TEST_F(ImageCacheTest, PixelsThatFailToDecodeAreRefusedOnce) {
    const auto cut = Make("cut.png", "-size 64x64 xc: +noise Random");
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    EXPECT_EQ(cache.Load(cut).error, HmiImageCache::kLoadingMessage) << "the header alone is sound";
    EXPECT_EQ(Loaded(cut).error, "读取图片像素失败");
    EXPECT_EQ(cache.Load(cut).error, "读取图片像素失败");
    EXPECT_EQ(LogLinesWith(cut.string() + ": 读取图片像素失败"), 1);
    EXPECT_EQ(textures.made, 0);
}

// The frame only asks: a picture's file is looked at, opened and read on a thread of the cache, so
// the load answers before any of that, whatever the file is. A FIFO put under a picture's name
// (a reader would wait for a writer for good) is refused, and so are a folder and a link, without
// holding the frame or the cache's thread.
TEST_F(ImageCacheTest, FilesAreOpenedOffTheFrameAndOnlyRegularFilesAreRead) {
    const auto good = Make("good.png", "-size 2x2 xc:white");
    std::filesystem::create_symlink(good, folder.path() / "link.png");
    std::filesystem::create_directory(folder.path() / "folder.jpg");
    for (const char* name : {"fifo.png", "fifo.svg"}) ASSERT_EQ(::mkfifo((folder.path() / name).c_str(), 0600), 0);
    for (const char* name : {"missing.bmp", "fifo.png", "fifo.svg", "link.png", "folder.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(cache.Load(folder.path() / name).error, HmiImageCache::kLoadingMessage);
        EXPECT_EQ(Loaded(folder.path() / name).error, "图片不存在或无法访问");
    }
    EXPECT_NE(Loaded(good).texture, nullptr);
}

// Data shorter than its header promises is refused, and takes none of the budget: a 118-byte BMP
// that claims 4096 x 4096 once took all 64 MiB and showed black, so that a valid picture after it
// was refused.
TEST_F(ImageCacheTest, CutPicturesAreRefusedAndTakeNoBudget) {
    const auto bmp = Make("cut.bmp", "-size 4096x4096 xc:red", "BMP3:");
    std::filesystem::resize_file(bmp, 118);
    const auto jpeg = Make("cut.jpg", "-size 64x64 xc: +noise Random");
    std::filesystem::resize_file(jpeg, std::filesystem::file_size(jpeg) / 2);
    const auto progressive = Make("cut-progressive.jpg", "-size 64x64 xc: +noise Random -interlace Plane");
    std::filesystem::resize_file(progressive, std::filesystem::file_size(progressive) - 40);
    for (const auto& cut : {bmp, jpeg, progressive}) {
        SCOPED_TRACE(cut.filename().string());
        EXPECT_EQ(Loaded(cut).error, "读取图片像素失败");
    }
    EXPECT_EQ(cache.texture_bytes(), 0u);
    EXPECT_EQ(textures.made, 0);
    EXPECT_NE(Loaded(Make("whole.jpg", "-size 4096x4000 xc:green")).texture, nullptr);
}

// A drawing that would hold librsvg for many seconds: the load answers at once, the render is
// killed at its deadline, and the failure is kept, logged once and never tried again.
TEST_F(ImageCacheTest, HostileSvgFailsOnceWithoutHoldingTheLoad) {
    const std::filesystem::path dash = folder.path() / "dash.svg";
    std::filesystem::copy_file(
        std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tests/display/svg/hostile/dash_long_line.svg", dash);
    EXPECT_EQ(cache.Load(dash).error, HmiImageCache::kLoadingMessage);
    EXPECT_EQ(Loaded(dash).error, "SVG渲染失败");
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(cache.Load(dash).error, "SVG渲染失败");
    EXPECT_EQ(LogLinesWith(dash.string() + ": SVG渲染失败"), 1);
    EXPECT_EQ(textures.made, 0);
}

TEST_F(ImageCacheTest, FailedRenderIsKeptUntilClearedAndRenderedOnce) {
    HeldSvgRendering rendering;
    HmiImageCache held{textures, rendering.Rendering()};
    const std::filesystem::path svg = folder.path() / "held.svg";
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'/>";
    EXPECT_EQ(held.Load(svg).error, HmiImageCache::kLoadingMessage);
    rendering.WaitForStarted(1);
    EXPECT_EQ(held.Load(svg).error, HmiImageCache::kLoadingMessage) << "the render still runs";
    rendering.Release(true);
    HmiImage image = held.Load(svg);
    while (image.error == HmiImageCache::kLoadingMessage) image = held.Load(svg);
    EXPECT_EQ(image.error, "SVG渲染失败");
    EXPECT_EQ(held.Load(svg).error, "SVG渲染失败");
    EXPECT_EQ(rendering.started(), 1);
    EXPECT_EQ(LogLinesWith(svg.string() + ": SVG渲染失败"), 1);

    held.Clear();
    EXPECT_EQ(held.Load(svg).error, HmiImageCache::kLoadingMessage) << "a clear tries the file again";
    rendering.WaitForStarted(2);
}

// A drawing whose work never returns, as a file on a hung network share: the pictures of other
// folders load beside it, and it loads once the share answers. The stand-in share is a named pipe
// nobody writes, opened by the render of any drawing that mentions "hung"; the test writes it at
// its end, whatever ends it.
TEST_F(ImageCacheTest, PicturesGoOnBesideAReadThatNeverReturns) {
    const std::filesystem::path pipe = folder.path() / "share.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Answer {
        ~Answer() {
            if (writer < 0) writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        std::filesystem::path pipe;
        int writer = -1;
    } answer{pipe};
    const hmi_svg::SvgRendering share{[pipe](const std::string& svg, std::uint64_t) {
                                          if (svg.find("hung") != std::string::npos) {
                                              const int read = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
                                              if (read >= 0) ::close(read);
                                          }
                                          return hmi_svg::RenderRgba(svg);
                                      },
                                      {}};
    std::chrono::nanoseconds now{};
    HmiImageCache images(textures, share, false, [&now] { return now; });
    for (const char* place : {"share", "local"}) std::filesystem::create_directories(folder.path() / place);
    const auto drawing = [&](const std::string& name, const std::string& note) {
        const std::filesystem::path file = folder.path() / name;
        std::ofstream(file) << "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'><desc>" << note
                            << "</desc></svg>";
        return file;
    };
    const auto hung = drawing("share/hung.svg", "hung");
    const auto local = drawing("local/a.svg", "local");
    EXPECT_EQ(images.Load(hung).error, HmiImageCache::kLoadingMessage);
    HmiImage image = images.Load(local);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (image.error == HmiImageCache::kLoadingMessage && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        images.LoadsRunning();
        image = images.Load(local);
    }
    EXPECT_NE(image.texture, nullptr) << image.error;
    EXPECT_EQ(images.Load(hung).error, HmiImageCache::kLoadingMessage);
    // The hung picture asks for frames at the full rate only for a while: then the idle looks
    // find it when its share answers.
    EXPECT_TRUE(images.LoadsWantFrames());
    now += PictureWorkQueue::kSlowWork;
    EXPECT_FALSE(images.LoadsWantFrames());
    EXPECT_TRUE(images.LoadsRunning());

    answer.writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    image = images.Load(hung);
    while (image.error == HmiImageCache::kLoadingMessage && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        images.LoadsRunning();
        image = images.Load(hung);
    }
    EXPECT_NE(image.texture, nullptr) << image.error;
}

TEST_F(ImageCacheTest, RefusesSizesTypesAndLargeFiles) {
    EXPECT_EQ(Loaded(Make("wide.png", "-size 4097x1 xc:white")).error, kSize);

    // A PNG whose header says zero rows; the header's checksum is not checked by the decoder.
    const auto zero = Make("zero.png", "-size 1x1 xc:white");
    std::fstream header(zero, std::ios::in | std::ios::out | std::ios::binary);
    header.seekp(20);
    header.write("\0\0\0\0", 4);
    header.close();
    EXPECT_EQ(Loaded(zero).error, kSize);

    EXPECT_EQ(cache.Load(folder.path() / "missing.gif").error, "仅支持 PNG/JPG/BMP/SVG 图片")
        << "the extension is refused before the file is looked at";
    EXPECT_EQ(cache.Load(Make("real.gif", "-size 2x2 xc:white")).error, "仅支持 PNG/JPG/BMP/SVG 图片");

    const auto big_svg = folder.path() / "big.svg";
    std::ofstream(big_svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                           << std::string(300 * 1024, ' ') << "</svg>";
    EXPECT_EQ(Loaded(big_svg).error, "SVG文件不能超过256KB");
    const auto big_png = Make("noise.png", "-size 400x400 xc: +noise Random");
    ASSERT_GE(std::filesystem::file_size(big_png), 300u * 1024u);
    EXPECT_NE(Loaded(big_png).texture, nullptr);

    const auto huge = folder.path() / "huge.jpg";
    std::filesystem::resize_file(Make("huge.jpg", "-size 1x1 xc:white"), (32u << 20) + 1u);
    EXPECT_EQ(Loaded(huge).error, "单张图片文件不能超过32MB");
    EXPECT_EQ(cache.Load("").error, "未选择图片");
    const auto text = folder.path() / "text.png";
    std::ofstream(text) << "not a picture";
    EXPECT_EQ(Loaded(text).error, "无法解码图片");
}

TEST_F(ImageCacheTest, OneEntryPerNormalPathAndAnEntryForEveryPictureAProjectMayName) {
    std::filesystem::create_directories(folder.path() / "img");
    const auto picture = Make("img/a.png", "-size 2x2 xc:white");
    const std::string root = folder.path().string();
    EXPECT_NE(Loaded(picture).texture, nullptr);
    cache.Load(root + "/img/../img/./a.png");
    cache.Load(root + "\\img\\a.png");
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(textures.made, 1);
    EXPECT_EQ(Loaded(root + "/IMG/a.png").error, "图片不存在或无法访问") << "letter case makes another key";
    EXPECT_EQ(cache.size(), 2u);

    const auto later = folder.path() / "later.png";
    EXPECT_EQ(Loaded(later).error, "图片不存在或无法访问");
    std::filesystem::copy_file(picture, later);
    EXPECT_EQ(cache.Load(later).error, "图片不存在或无法访问") << "a failure is kept until the cache is cleared";

    // As many as the check lets a project name, so that a project that passes shows every one.
    for (std::size_t i = 3; i <= kMaxProjectPictures; ++i)
        cache.Load(folder.path() / ("absent" + std::to_string(i) + ".png"));
    EXPECT_EQ(cache.size(), kMaxProjectPictures);
    EXPECT_EQ(cache.Load(folder.path() / "absent-over-1.png").error, "图片缓存条目已满，请刷新图片");
    EXPECT_EQ(cache.Load(folder.path() / "absent-over-2.png").error, "图片缓存条目已满，请刷新图片");
    EXPECT_EQ(cache.size(), kMaxProjectPictures);
    EXPECT_NE(cache.Load(picture).texture, nullptr) << "stored paths keep working";

    cache.Clear();
    EXPECT_NE(Loaded(later).texture, nullptr);
}

}  // namespace

// A device with a texture maker of its own, answered by the test: what it was given, and what it
// hands back when the test says so.
class MakerTextures final : public hmi::platform::TextureFactory, public hmi::platform::TextureMaker {
public:
    hmi::platform::TextureResult CreateTexture(const std::uint8_t*, int, int) override {
        ++made_here;
        return {reinterpret_cast<ImTextureID>(++next_), ""};
    }
    void ReleaseTexture(ImTextureID texture) override { released.push_back(texture); }
    hmi::platform::TextureMaker* maker() override { return this; }

    // One cache uses it: the owner is only checked.
    void Make(Owner owner, std::uint64_t ticket, std::vector<std::uint8_t> pixels, int width, int height) override {
        EXPECT_TRUE(owner_ == 0 || owner_ == owner);
        owner_ = owner;
        queued.push_back(Made{ticket, width, height, {}});
        queued_bytes.push_back(pixels.size());
    }
    std::vector<Made> TakeMade(Owner owner) override {
        EXPECT_EQ(owner, owner_);
        return std::exchange(finished, {});
    }
    void Forget(Owner owner) override {
        EXPECT_TRUE(owner_ == 0 || owner_ == owner);
        ++forgotten;
        queued.clear();
    }

    // The oldest queued picture finished: a texture, or the device's refusal.
    void Finish(bool refuse = false) {
        Made made = queued.front();
        queued.erase(queued.begin());
        if (refuse)
            made.result.error = "not enough graphics memory for the image";
        else
            made.result.texture = reinterpret_cast<ImTextureID>(++next_);
        finished.push_back(made);
    }

    std::vector<Made> queued;
    std::vector<std::size_t> queued_bytes;
    std::vector<Made> finished;
    std::vector<ImTextureID> released;
    int made_here = 0;
    int forgotten = 0;

private:
    std::uintptr_t next_ = 0x1000;
    Owner owner_ = 0;
};

// With a texture maker the frame only hands the pixels over and takes the finished texture, whole;
// a picture it refuses fails with the cache's own words and gives its budget back, and one
// finished after a clear is never stored, its texture released.
TEST_F(ImageCacheTest, AMakersTexturesAreStoredWholeAndOnlyForTheirOwnLoad) {
    MakerTextures device;
    HmiImageCache with_maker(device);
    const auto wide = Make("wide.png", "-size 3000x700 xc:white");
    const auto tall = Make("tall.jpg", "-size 300x900 xc:white");
    const auto gone = Make("gone.bmp", "-size 40x30 xc:white");
    for (const auto& file : {wide, tall}) EXPECT_EQ(with_maker.Load(file).error, HmiImageCache::kLoadingMessage);
    while (device.queued.size() < 2) {
        std::this_thread::yield();
        with_maker.LoadsRunning();
    }
    EXPECT_EQ(device.made_here, 0);
    EXPECT_EQ(device.queued_bytes, (std::vector<std::size_t>{3000u * 700u * 4u, 300u * 900u * 4u}));
    EXPECT_TRUE(with_maker.LoadsRunning());
    EXPECT_EQ(with_maker.Load(wide).error, HmiImageCache::kLoadingMessage) << "not finished on the device yet";

    device.Finish();
    device.Finish(true);
    EXPECT_FALSE(with_maker.LoadsRunning());
    const HmiImage whole = with_maker.Load(wide);
    ASSERT_NE(whole.texture, nullptr);
    EXPECT_EQ(whole.width, 3000);
    EXPECT_EQ(whole.height, 700);
    EXPECT_TRUE(whole.bands.empty());
    EXPECT_EQ(with_maker.Load(tall).error, "图片纹理创建失败");
    EXPECT_EQ(with_maker.texture_bytes(), 3000u * 700u * 4u);

    // Finished after the clear, under a ticket the cache no longer waits for.
    EXPECT_EQ(with_maker.Load(gone).error, HmiImageCache::kLoadingMessage);
    while (device.queued.empty()) {
        std::this_thread::yield();
        with_maker.LoadsRunning();
    }
    device.Finish();
    with_maker.Clear();
    EXPECT_EQ(device.forgotten, 1);
    ASSERT_EQ(device.released.size(), 1u);
    EXPECT_EQ(device.released[0], whole.texture);
    EXPECT_EQ(with_maker.Load(gone).error, HmiImageCache::kLoadingMessage);
    const ImTextureID late = device.finished.front().result.texture;
    const std::uint64_t late_ticket = device.finished.front().ticket;
    while (device.queued.empty()) {
        std::this_thread::yield();
        with_maker.LoadsRunning();
    }
    EXPECT_NE(device.queued[0].ticket, late_ticket);
    device.Finish();
    EXPECT_FALSE(with_maker.LoadsRunning());
    EXPECT_EQ(device.released.back(), late);
    const HmiImage fresh = with_maker.Load(gone);
    ASSERT_NE(fresh.texture, nullptr);
    EXPECT_NE(fresh.texture, late);
    EXPECT_EQ(with_maker.texture_bytes(), 40u * 30u * 4u);
}

namespace {

// A 4096 x 4096 progressive JPEG of unsampled colour with one of its scans sent again and again:
// the decoder takes the coefficients of every block (96 MiB) and the pixels (64 MiB), then finds
// the repeated scans past its bounds and refuses the picture.
std::string HostileJpeg(const TempFolder& folder) {
    const auto file = folder.path() / "source.jpg";
    const std::string command =
        "convert -size 4096x4096 radial-gradient:gold-navy -attenuate 0.2 +noise Gaussian "
        "-sampling-factor 1x1 -interlace Plane '" +
        file.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    std::string jpeg(std::istreambuf_iterator<char>(in), {});
    const std::size_t end = jpeg.rfind("\xFF\xD9");
    // Its smallest scan, sent 120 times more before the end: past either bound of the decoder.
    std::string scan;
    for (std::size_t at = jpeg.find("\xFF\xDA"); at < end;) {
        const std::size_t next = std::min(jpeg.find("\xFF\xDA", at + 2), end);
        if (scan.empty() || next - at < scan.size()) scan = jpeg.substr(at, next - at);
        at = next;
    }
    EXPECT_FALSE(scan.empty());
    std::string repeated;
    for (int copy = 0; copy < 120; ++copy) repeated += scan;
    return jpeg.insert(end, repeated);
}

// Eight such pictures in eight folders, loaded by one program with two caches: the decodes of
// the whole program wait for room in its one memory for decodes, so the program's peak rises by
// no more than that memory (and what its threads and allocator keep), and each picture is refused
// with its reason.
TEST(PictureDecodeMemory, EightHostilePicturesStayWithinTheProgramsDecodeMemory) {
    const TempFolder folder("decode-memory");
    const std::string jpeg = HostileJpeg(folder);
    std::string command = PICTURE_MEMORY_CHILD;
    for (int p = 0; p < 8; ++p) {
        const auto place = folder.path() / ("folder" + std::to_string(p));
        std::filesystem::create_directory(place);
        std::ofstream(place / "picture.jpg", std::ios::binary) << jpeg;
        command += " '" + (place / "picture.jpg").string() + "'";
    }
    FILE* child = ::popen(MarkedCommand(command).c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::vector<std::string> lines;
    char line[4096];
    while (std::fgets(line, sizeof line, child) != nullptr) lines.emplace_back(line, std::strcspn(line, "\n"));
    ASSERT_EQ(::pclose(child), 0);
    ASSERT_EQ(lines.size(), 10u);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(lines[static_cast<std::size_t>(p)].rfind("读取图片像素失败：JPEG", 0), 0u)
            << lines[static_cast<std::size_t>(p)];
    // The allowance's own account: each decode was counted (its coefficients alone are 96 MiB),
    // and never more than the whole at once.
    const long granted_kib = std::stol(lines[9]);
    EXPECT_GE(granted_kib, 96l << 10);
    EXPECT_LE(granted_kib, static_cast<long>(DecodeMemory::kProgramBytes >> 10));
    // The process's own peak, where no sanitizer's shadow memory and quarantine count in it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const long risen_kib = std::stol(lines[8]);
    EXPECT_LE(risen_kib, static_cast<long>((DecodeMemory::kProgramBytes + (24u << 20)) >> 10));
#endif
}

}  // namespace
