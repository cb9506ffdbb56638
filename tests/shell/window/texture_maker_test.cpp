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

// ImTextureID is pointer-shaped here and carries the GL name as its value, so it is converted back
// and never dereferenced.
GLuint Name(ImTextureID texture) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)); }

// The pixels of a texture as the window's context reads them.
std::vector<std::uint8_t> TexturePixels(ImTextureID texture, int width, int height) {
    // Four bytes a pixel, matching GL_RGBA with GL_UNSIGNED_BYTE below. glGetTexImage writes the
    // whole texture, so width and height must be the texture's real size or the buffer is overrun.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    glBindTexture(GL_TEXTURE_2D, Name(texture));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// A picture of more rows than one band the thread sends, every byte telling where it lies.
std::vector<std::uint8_t> Gradient(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    // i * 7 alone repeats every 256 bytes, so the 2048-byte rows of a 512-wide picture would all
    // be alike and a misplaced row would go unseen. i / 4093 shifts the pattern slowly: byte 0 is
    // 0, while byte 4096 is 28672 + 1, which wraps to 1.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7u + i / 4093u);
    return pixels;
}

class TextureMakerTest : public RealWindowTest {
protected:
    // The frame's turns until the cache has the picture.
    static HmiImage Loaded(HmiImageCache& cache, const std::filesystem::path& path) {
        // Past this deadline the image comes back still carrying the loading message, which the
        // callers print when they find no texture.
        const auto end = std::chrono::steady_clock::now() + kProgramStepLimit;
        HmiImage image = cache.Load(path);
        while (image.error == HmiImageCache::kLoadingMessage && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
            cache.LoadsRunning();
            image = cache.Load(path);
        }
        return image;
    }

    std::filesystem::path Picture(const std::string& name, const std::string& arguments) {
        const std::filesystem::path file = folder.path() / name;
        // The arguments go unquoted so that the shell splits them, while the path is quoted. A
        // failing convert marks the test failed but still returns the path, as a gtest ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_EQ(std::system(("convert " + arguments + " '" + file.string() + "'").c_str()), 0);
        return file;
    }

    NamedTestFolder folder;
};

TEST_F(TextureMakerTest, ATextureIsHandedOverOnlyOnceItsFenceHasSignalled) {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // The last argument makes the new context share objects with the window's, so textures and
    // fences made on one can be used on the other.
    GLFWwindow* shared = glfwCreateWindow(1, 1, "", nullptr, device_.window());
    ASSERT_NE(shared, nullptr);
    std::atomic<bool> signalled{false};
    std::atomic<int> asked{0};
    std::vector<void*> fences;
    {
        // The first callback makes the shared context current or releases it on the calling
        // thread. The second answers whether a fence has signalled, which lets the test hold a
        // finished texture back for as long as it likes.
        GlTextureMaker maker(
            [shared](bool current) {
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
        maker.Make(7, pixels, kWidth, kHeight);
        // Made and fenced by now, but the device has not finished it as far as the frame knows.
        bool handed_early = false;
        ASSERT_TRUE(WaitUntil(
            [&] {
                // handed_early latches, so a texture taken in any turn is not lost by a later
                // empty one. Otherwise the wait ends once the fence has been asked about three
                // times and refused each time.
                handed_early = handed_early || !maker.TakeMade().empty();
                return handed_early || asked >= 3;
            },
            kProgramStepLimit));
        ASSERT_FALSE(handed_early);
        ASSERT_FALSE(fences.empty());
        EXPECT_TRUE(glIsSync(static_cast<GLsync>(fences.front())));
        // From here the callback says yes, and the very next TakeMade must hand the picture over
        // without further waiting.
        signalled = true;
        std::vector<TextureMaker::Made> made = maker.TakeMade();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].ticket, 7u);
        EXPECT_EQ(made[0].width, kWidth);
        EXPECT_EQ(made[0].height, kHeight);
        ASSERT_NE(made[0].result.texture, nullptr) << made[0].result.error;
        // Compared inside EXPECT_TRUE, so a mismatch does not print 700 * 500 * 4 = 1,400,000
        // bytes.
        EXPECT_TRUE(TexturePixels(made[0].result.texture, kWidth, kHeight) == pixels);
        EXPECT_TRUE(maker.TakeMade().empty());
        // A texture handed over belongs to the taker, who deletes it.
        const GLuint name = Name(made[0].result.texture);
        glDeleteTextures(1, &name);
        // The thread deletes the fence the frame no longer needs.
        EXPECT_TRUE(WaitUntil([&] { return !glIsSync(static_cast<GLsync>(fences.front())); }, kProgramStepLimit));
    }
    // The inner block has ended the maker by now. GLFW requires that a window's context not be
    // current on another thread when the window is destroyed.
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
        for (std::uint64_t ticket = 1; ticket <= 4; ++ticket) maker.Make(ticket, Gradient(512, 512), 512, 512);
        // The four pictures may be waiting, in work or finished at this moment; none of their
        // tickets may turn up below.
        maker.Forget();
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        // One pixel wider than the device's limit but a single row high, so the buffer stays
        // small: a limit of 16384 needs 16385 * 4 = 65540 bytes.
        maker.Make(5, std::vector<std::uint8_t>(static_cast<std::size_t>(largest + 1) * 4u), largest + 1, 1);
        maker.Make(6, Gradient(16, 16), 16, 16);
        std::vector<TextureMaker::Made> made;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (TextureMaker::Made& one : maker.TakeMade()) made.push_back(one);
                return made.size() >= 2;
            },
            kProgramStepLimit));
        // Leaves time for a forgotten picture to arrive late, which would push the count past two.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (TextureMaker::Made& one : maker.TakeMade()) made.push_back(one);
        ASSERT_EQ(made.size(), 2u);
        // A refusal is reported through the same list, in the order asked, with a null texture and
        // an error text.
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

// The niceness of each of this process's threads of that name.
std::vector<int> NicenessOfThreads(const std::string& name) {
    std::vector<int> found;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread that ends during the listing has no readable comm and is skipped.
        if (!std::getline(comm, line) || line != name) continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The name in parentheses may itself hold spaces or brackets, so the fields are counted
        // from the last ')'. Skipping two characters passes the bracket and the space, leaving the
        // state as the first word.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        // The state is the third field; the niceness the nineteenth.
        for (int index = 3; index <= 19 && fields >> field; ++index) {
        }
        // The loop has no body: each read overwrites field, so it ends holding the nineteenth.
        found.push_back(std::stoi(field));
    }
    return found;
}

TEST_F(TextureMakerTest, TheThreadGivesWayToTheFrames) {
    // This test makes no maker of its own, so the one thread found belongs to the fixture's
    // window. The name is 15 characters, the longest Linux keeps for a thread.
    const std::vector<int> niceness = NicenessOfThreads("rididod-texture");
    ASSERT_EQ(niceness.size(), 1u);
    // On Linux a niceness above the default 0 means a smaller share of a busy processor.
    EXPECT_GT(niceness[0], 0);
}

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
    // Empty bands mean the picture was not split up, unlike in the fallback test below.
    EXPECT_TRUE(image.bands.empty());
    const std::vector<std::uint8_t> pixels = TexturePixels(image.texture, 1200, 900);
    EXPECT_GT(pixels[0], 200);                  // red at the top
    // The last pixel takes the final four bytes as red, green, blue and alpha, so its blue is at
    // size - 2, while pixels[0] is the first pixel's red.
    EXPECT_GT(pixels[pixels.size() - 2], 200);  // blue at the bottom
    cache.Clear();
    // image is the test's own copy, so it still holds the name after Clear, and GL no longer knows
    // that name as a texture.
    EXPECT_FALSE(glIsTexture(Name(image.texture)));
}

class TextureMakerFallbackTest : public TextureMakerTest {
protected:
    // Set in the constructor because gtest calls SetUp only afterwards, so the flag already holds
    // by then.
    TextureMakerFallbackTest() { texture_thread_ = false; }
};

TEST_F(TextureMakerFallbackTest, WithoutTheThreadPicturesArriveInBandsBetweenFrames) {
    EXPECT_EQ(device_.textures().maker(), nullptr);
    const auto file = Picture("large.png", "-size 1024x1024 gradient:red-blue -depth 8");
    HmiImageCache cache(device_.textures());
    const HmiImage image = Loaded(cache, file);
    ASSERT_NE(image.texture, nullptr) << image.error;
    EXPECT_GT(image.bands.size(), 1u);
    // Each band is a texture of its own, so the height to read is the band's row count and not the
    // picture's 1024.
    const std::vector<std::uint8_t> top = TexturePixels(image.bands.front().texture, 1024, image.bands.front().rows);
    EXPECT_GT(top[0], 200);
    cache.Clear();
    // image.texture is checked alone here; the other bands' names are not looked at.
    EXPECT_FALSE(glIsTexture(Name(image.texture)));
}

}  // namespace
