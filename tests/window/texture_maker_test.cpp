// Pictures' textures made on the texture thread, on a context shared with the real window's, on a
// private virtual display: what the frame is handed, when, and the way back to the frame thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "display/hmi_image_cache.h"
#include "platform/gl_texture_maker.h"
#include "real_window_test.h"
#include "support/wait_until.h"
#include "temp_folder.h"

namespace {

using hmi::platform::GlTextureMaker;
using hmi::platform::TextureMaker;

// ImTextureID is a pointer type here that carries a GL name, not an address. It goes through
// uintptr_t because a pointer can't be cast straight to the narrower GLuint.
GLuint Name(ImTextureID texture) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)); }

// The pixels of a texture as the window's context reads them.
std::vector<std::uint8_t> TexturePixels(ImTextureID texture, int width, int height) {
    // Sized from the caller's width and height, while glGetTexImage writes the texture's whole
    // level 0. A texture larger than stated would overrun the buffer, so callers check the size
    // first where it could differ.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    glBindTexture(GL_TEXTURE_2D, Name(texture));
    // Rows are packed without padding, whatever alignment was set before, so the data fills
    // exactly width * height * 4 bytes and compares directly with an uploaded buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// A picture of more rows than one band the thread sends, every byte telling where it lies.
std::vector<std::uint8_t> Gradient(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    // The i * 7 term alone repeats every 256 bytes, so all rows of a 512-pixel picture (2048 bytes
    // each) would be equal and a swapped row would go unseen. The slow i / 4093 term breaks that:
    // byte 0 is 0, byte 4096 is 28672 + 1, which truncates to 1.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7u + i / 4093u);
    return pixels;
}

// The pixels of a picture of one colour.
std::vector<std::uint8_t> Plain(int width, int height, std::uint32_t rgba) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    // Takes the bytes from the highest down, so the colour reads as RRGGBBAA on any byte order:
    // 0xff0000ff gives ff, 00, 00, ff, opaque red.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(rgba >> (24 - 8 * (i % 4)));
    return pixels;
}

// Tests run on the thread that holds the window's context and play the part of the frame: they ask
// for pictures, poll until one arrives and read it back through GL.
class TextureMakerTest : public RealWindowTest {
protected:
    // The frame's turns until the cache has the picture.
    static HmiImage Loaded(HmiImageCache& cache, const std::filesystem::path& path) {
        // The limit keeps a picture that never arrives from hanging the test. The last answer is
        // then returned with the loading message still in it, so callers assert on the texture and
        // print the error.
        const auto end = std::chrono::steady_clock::now() + kProgramStepLimit;
        HmiImage image = cache.Load(path);
        while (image.error == HmiImageCache::kLoadingMessage && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
            cache.LoadsRunning();
            image = cache.Load(path);
        }
        return image;
    }

    // Runs ImageMagick's convert through the shell. The arguments are passed unquoted so that one
    // string can hold several options; only the file path is quoted. A missing tool or a bad
    // option gives a non-zero status and fails the test here, before the cache is asked for the
    // file.
    std::filesystem::path Picture(const std::string& name, const std::string& arguments) {
        const std::filesystem::path file = folder.path() / name;
        EXPECT_EQ(std::system(("convert " + arguments + " '" + file.string() + "'").c_str()), 0);
        return file;
    }

    // Named after the running test, so two tests can both write "large.png" without meeting.
    NamedTestFolder folder;
};

// The maker's question whether a fence has signalled is answered by a flag of the test's, so the
// moment the device "finishes" is chosen here and doesn't depend on the driver's speed.
TEST_F(TextureMakerTest, ATextureIsHandedOverOnlyOnceItsFenceHasSignalled) {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // The last argument makes the new context share objects with the window's, so textures and
    // fences made in one can be used in the other. The window itself stays hidden and only carries
    // the context.
    GLFWwindow* shared = glfwCreateWindow(1, 1, "", nullptr, device_.window());
    ASSERT_NE(shared, nullptr);
    std::atomic<bool> signalled{false};
    std::atomic<int> asked{0};
    std::vector<void*> fences;
    {
        // The maker lives in an inner scope so that it is gone before the shared window is
        // destroyed: GLFW forbids destroying a window whose context is current on another thread.
        GlTextureMaker maker(
            [shared](bool current) {
                // A context can be current on only one thread at a time, so the same callback both
                // takes it and, when called with false, lets it go.
                glfwMakeContextCurrent(current ? shared : nullptr);
                return true;
            },
            [&](void* fence) {
                fences.push_back(fence);
                ++asked;
                return signalled.load();
            });
        ASSERT_TRUE(maker.ok()) << maker.error();
        constexpr int kWidth = 700;
        constexpr int kHeight = 500;
        const std::vector<std::uint8_t> pixels = Gradient(kWidth, kHeight);
        const TextureMaker::Owner owner = TextureMaker::NewOwner();
        maker.Make(owner, 7, pixels, kWidth, kHeight);
        // Made and fenced by now, but the device has not finished it as far as the frame knows.
        bool handed_early = false;
        ASSERT_TRUE(WaitUntil(
            [&] {
                // An early handover is remembered, since a later TakeMade would come back empty
                // and hide it. Otherwise the wait ends after the fence was asked about three
                // times, which shows the picture was waiting on the fence and not merely unmade.
                handed_early = handed_early || !maker.TakeMade(owner).empty();
                return handed_early || asked >= 3;
            },
            kProgramStepLimit));
        ASSERT_FALSE(handed_early);
        ASSERT_FALSE(fences.empty());
        // Asked on the window's context, so it also shows that the thread's fence is visible
        // across the sharing.
        EXPECT_TRUE(glIsSync(static_cast<GLsync>(fences.front())));
        signalled = true;
        // Taken once, without waiting: with the flag set, the very next call has to hand the
        // picture over.
        std::vector<TextureMaker::Made> made = maker.TakeMade(owner);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].ticket, 7u);
        EXPECT_EQ(made[0].width, kWidth);
        EXPECT_EQ(made[0].height, kHeight);
        ASSERT_NE(made[0].result.texture, nullptr) << made[0].result.error;
        EXPECT_TRUE(TexturePixels(made[0].result.texture, kWidth, kHeight) == pixels);
        EXPECT_TRUE(maker.TakeMade(owner).empty());
        const GLuint name = Name(made[0].result.texture);
        // A texture handed over belongs to the caller, so the test deletes it, here and in the
        // tests below.
        glDeleteTextures(1, &name);
        // The thread deletes the fence the frame no longer needs.
        EXPECT_TRUE(WaitUntil([&] { return !glIsSync(static_cast<GLsync>(fences.front())); }, kProgramStepLimit));
    }
    glfwDestroyWindow(shared);
}

TEST_F(TextureMakerTest, PicturesForgottenOrRefusedAreNeverHandedOver) {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* shared = glfwCreateWindow(1, 1, "", nullptr, device_.window());
    ASSERT_NE(shared, nullptr);
    {
        GlTextureMaker maker([shared](bool current) {
            glfwMakeContextCurrent(current ? shared : nullptr);
            return true;
        });
        ASSERT_TRUE(maker.ok()) << maker.error();
        const TextureMaker::Owner owner = TextureMaker::NewOwner();
        // Four pictures of 1 MiB each keep the thread busy, so the forget that follows can meet
        // them queued, under way or finished. None of tickets 1 to 4 may turn up later.
        for (std::uint64_t ticket = 1; ticket <= 4; ++ticket) maker.Make(owner, ticket, Gradient(512, 512), 512, 512);
        maker.Forget(owner);
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        // One pixel wider than the device allows but a single row high, so the buffer stays small:
        // a limit of 16384 needs only 65540 bytes. The refusal still comes back under its ticket,
        // with a null texture and a message, and ticket 6 shows the thread carries on after it.
        maker.Make(owner, 5, std::vector<std::uint8_t>(static_cast<std::size_t>(largest + 1) * 4u), largest + 1, 1);
        maker.Make(owner, 6, Gradient(16, 16), 16, 16);
        std::vector<TextureMaker::Made> made;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (TextureMaker::Made& one : maker.TakeMade(owner)) made.push_back(one);
                return made.size() >= 2;
            },
            kProgramStepLimit));
        // Gives a forgotten picture time to appear late; the count has to stay at two after one
        // more take.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (TextureMaker::Made& one : maker.TakeMade(owner)) made.push_back(one);
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(made[0].ticket, 5u);
        EXPECT_EQ(made[0].result.texture, nullptr);
        EXPECT_NE(made[0].result.error.find("larger than the graphics device allows"), std::string::npos);
        EXPECT_EQ(made[1].ticket, 6u);
        EXPECT_TRUE(TexturePixels(made[1].result.texture, 16, 16) == Gradient(16, 16));
        const GLuint name = Name(made[1].result.texture);
        glDeleteTextures(1, &name);
    }
    glfwDestroyWindow(shared);
}

// Two users of one thread number their pictures alike: each is handed only its own, whoever asks
// first, and one forgetting its pictures leaves the other's queued and finished ones alone.
TEST_F(TextureMakerTest, EachOwnerIsHandedOnlyItsOwnPictures) {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* shared = glfwCreateWindow(1, 1, "", nullptr, device_.window());
    ASSERT_NE(shared, nullptr);
    {
        GlTextureMaker maker([shared](bool current) {
            glfwMakeContextCurrent(current ? shared : nullptr);
            return true;
        });
        ASSERT_TRUE(maker.ok()) << maker.error();
        const TextureMaker::Owner project = TextureMaker::NewOwner();
        const TextureMaker::Owner branding = TextureMaker::NewOwner();
        ASSERT_NE(project, branding);
        // The tickets are alike on purpose, while all sizes differ, so a picture given to the
        // wrong owner shows in its width and height.
        maker.Make(project, 1, Plain(8, 6, 0xff0000ffu), 8, 6);
        maker.Make(branding, 1, Plain(4, 4, 0x0000ffffu), 4, 4);
        maker.Make(project, 2, Gradient(512, 512), 512, 512);
        maker.Make(branding, 2, Plain(2, 3, 0x00ff00ffu), 2, 3);
        // The branding's pictures are made by now, and the project's first one too.
        std::vector<TextureMaker::Made> own;
        // Only the branding asks here. The project's pictures are left with the maker, so that the
        // forget below has finished ones to drop and perhaps one still in work.
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (TextureMaker::Made& one : maker.TakeMade(branding)) own.push_back(one);
                return own.size() >= 2;
            },
            kProgramStepLimit));
        maker.Forget(project);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (TextureMaker::Made& one : maker.TakeMade(branding)) own.push_back(one);
        ASSERT_EQ(own.size(), 2u);
        EXPECT_EQ(own[0].ticket, 1u);
        // Asserted, not merely expected: the pixels are read into a buffer of this size, and a
        // larger texture would write past its end.
        ASSERT_EQ(std::make_pair(own[0].width, own[0].height), std::make_pair(4, 4));
        EXPECT_TRUE(TexturePixels(own[0].result.texture, 4, 4) == Plain(4, 4, 0x0000ffffu));
        EXPECT_EQ(own[1].ticket, 2u);
        ASSERT_EQ(std::make_pair(own[1].width, own[1].height), std::make_pair(2, 3));
        EXPECT_TRUE(TexturePixels(own[1].result.texture, 2, 3) == Plain(2, 3, 0x00ff00ffu));
        EXPECT_TRUE(maker.TakeMade(project).empty()) << "forgotten";

        // A forget of the branding's while the project's next picture is queued.
        maker.Make(project, 3, Plain(5, 5, 0xffffffffu), 5, 5);
        // The branding's pictures were all taken before, so this forget has nothing of its own to
        // drop; ticket 3 of the project must still arrive.
        maker.Forget(branding);
        std::vector<TextureMaker::Made> next;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (TextureMaker::Made& one : maker.TakeMade(project)) next.push_back(one);
                return !next.empty();
            },
            kProgramStepLimit));
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].ticket, 3u);
        ASSERT_EQ(std::make_pair(next[0].width, next[0].height), std::make_pair(5, 5));
        EXPECT_TRUE(TexturePixels(next[0].result.texture, 5, 5) == Plain(5, 5, 0xffffffffu));
        for (const TextureMaker::Made& one : {own[0], own[1], next[0]}) {
            const GLuint name = Name(one.result.texture);
            glDeleteTextures(1, &name);
        }
    }
    glfwDestroyWindow(shared);
}

// The niceness of each of this process's threads of that name.
std::vector<int> NicenessOfThreads(const std::string& name) {
    std::vector<int> found;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread may end between the listing and the read; its name then can't be read and it is
        // skipped.
        if (!std::getline(comm, line) || line != name) continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The name stands in parentheses and may itself hold spaces or a ')', so fields are
        // counted only from behind the last one: "41 (a b) S 1" leaves "S 1", which begins with
        // the third field.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        // The state is the third field; the niceness the nineteenth.
        for (int index = 3; index <= 19 && fields >> field; ++index) {
        }
        // The loop leaves the last field it read, the nineteenth, in the string; it may be
        // negative, hence a signed conversion.
        found.push_back(std::stoi(field));
    }
    return found;
}

// No maker is built here: the one thread found is that of the fixture's window. A higher niceness
// means a lower priority, so above zero it yields to threads at the default.
TEST_F(TextureMakerTest, TheThreadGivesWayToTheFrames) {
    const std::vector<int> niceness = NicenessOfThreads("rididod-texture");
    ASSERT_EQ(niceness.size(), 1u);
    EXPECT_GT(niceness[0], 0);
}

// The refusing callback needs no shared window. The failure is reported through ok() and error(),
// not by an exception, and the maker can still be destroyed as usual.
TEST_F(TextureMakerTest, AContextThatCannotBeMadeCurrentStartsNoMaker) {
    GlTextureMaker maker([](bool) { return false; });
    EXPECT_FALSE(maker.ok());
    EXPECT_NE(maker.error().find("could not be made current"), std::string::npos);
}

// The window's cache: a picture comes whole, in one texture, from the window's own maker, and
// "刷新图片" deletes that texture on the window's context.
TEST_F(TextureMakerTest, TheWindowsPicturesComeFromItsTextureThread) {
    ASSERT_NE(device_.textures().maker(), nullptr);
    const auto file = Picture("large.png", "-size 1200x900 gradient:red-blue -depth 8");
    HmiImageCache cache(device_.textures());
    const HmiImage image = Loaded(cache, file);
    ASSERT_NE(image.texture, nullptr) << image.error;
    EXPECT_EQ(image.width, 1200);
    EXPECT_EQ(image.height, 900);
    EXPECT_TRUE(image.bands.empty());
    const std::vector<std::uint8_t> pixels = TexturePixels(image.texture, 1200, 900);
    // The first byte is the red of the first row's first pixel. The last pixel ends the buffer as
    // R, G, B, A, so its blue is two from the end, at 4319998 of 4320000 bytes.
    EXPECT_GT(pixels[0], 200);                  // red at the top
    EXPECT_GT(pixels[pixels.size() - 2], 200);  // blue at the bottom
    cache.Clear();
    // The image kept here is only a copy holding the name, so it can still be asked about after
    // the cache has deleted the texture.
    EXPECT_FALSE(glIsTexture(Name(image.texture)));
}

// The project's pictures and the program's own are two caches on the window's one texture thread:
// each gets only its own pictures, whichever asks first, and the project's "刷新图片", pressed on
// every frame here, never drops the other's picture on its way.
TEST_F(TextureMakerTest, TwoCachesOnOneTextureThreadEachGetOnlyTheirOwnPictures) {
    ASSERT_NE(device_.textures().maker(), nullptr);
    HmiImageCache project(device_.textures());
    HmiImageCache branding(device_.textures(), hmi_svg::BoundedSvgRendering(), true);
    const auto page = Picture("page.png", "-size 64x48 xc:'#ff0000'");
    const auto icon = Picture("icon.png", "-size 32x32 xc:'#0000ff'");
    // Large enough to be on the thread for many frames.
    const auto about = Picture("about.png", "-size 2048x2048 xc:'#00ff00'");
    HmiImage page_image = project.Load(page);
    HmiImage icon_image = branding.Load(icon);
    const auto end = std::chrono::steady_clock::now() + kProgramStepLimit;
    while ((page_image.error == HmiImageCache::kLoadingMessage || icon_image.error == HmiImageCache::kLoadingMessage) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
        // The branding asks first on every turn, though the project's picture was requested first,
        // so handing pictures to whoever asks next would mix them up.
        branding.LoadsRunning();
        project.LoadsRunning();
        page_image = project.Load(page);
        icon_image = branding.Load(icon);
    }
    ASSERT_NE(page_image.texture, nullptr) << page_image.error;
    ASSERT_NE(icon_image.texture, nullptr) << icon_image.error;
    ASSERT_EQ(std::make_pair(page_image.width, page_image.height), std::make_pair(64, 48));
    // Bytes of a pixel lie as R, G, B, A, so index 0 is red, 2 blue and 1 green; each picture has
    // one full channel and can't pass for another.
    EXPECT_EQ(TexturePixels(page_image.texture, 64, 48)[0], 255) << "red";
    ASSERT_EQ(std::make_pair(icon_image.width, icon_image.height), std::make_pair(32, 32));
    EXPECT_EQ(TexturePixels(icon_image.texture, 32, 32)[2], 255) << "blue";
    EXPECT_FALSE(project.LoadsRunning());
    EXPECT_FALSE(branding.LoadsRunning());

    HmiImage about_image = branding.Load(about);
    // A new deadline, as the wait above may have used up most of its own.
    const auto refreshing = std::chrono::steady_clock::now() + kProgramStepLimit;
    while (about_image.error == HmiImageCache::kLoadingMessage && std::chrono::steady_clock::now() < refreshing) {
        std::this_thread::yield();
        branding.LoadsRunning();
        // Cleared on every turn while the other cache's picture is on its way: 2048 x 2048 pixels
        // are 16 MiB, enough to make an overlap likely.
        project.Clear();
        about_image = branding.Load(about);
    }
    ASSERT_NE(about_image.texture, nullptr) << about_image.error;
    ASSERT_EQ(std::make_pair(about_image.width, about_image.height), std::make_pair(2048, 2048));
    EXPECT_EQ(TexturePixels(about_image.texture, 2048, 2048)[1], 255) << "green";
    EXPECT_TRUE(glIsTexture(Name(icon_image.texture))) << "the other cache's textures stay";
}

class TextureMakerFallbackTest : public TextureMakerTest {
protected:
    // Runs after the base's constructor and before GoogleTest calls SetUp, so the flag can act
    // only on what the base does from SetUp on.
    TextureMakerFallbackTest() { texture_thread_ = false; }
};

// With no maker the same cache has to deliver the picture by itself, split over several textures
// instead of one.
TEST_F(TextureMakerFallbackTest, WithoutTheThreadPicturesArriveInBandsBetweenFrames) {
    EXPECT_EQ(device_.textures().maker(), nullptr);
    const auto file = Picture("large.png", "-size 1024x1024 gradient:red-blue -depth 8");
    HmiImageCache cache(device_.textures());
    const HmiImage image = Loaded(cache, file);
    ASSERT_NE(image.texture, nullptr) << image.error;
    EXPECT_GT(image.bands.size(), 1u);
    // Each band is a texture of its own with its own number of rows, so the read is sized by the
    // band and not by the picture's 1024 rows.
    const std::vector<std::uint8_t> top = TexturePixels(image.bands.front().texture, 1024, image.bands.front().rows);
    EXPECT_GT(top[0], 200);
    cache.Clear();
    EXPECT_FALSE(glIsTexture(Name(image.texture)));
}

}  // namespace
