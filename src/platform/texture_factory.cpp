/*
 * Uploads RGBA and one-byte coverage pictures as OpenGL textures and later replaces their pixels.
 * Creation runs through Upload and replacement through UpdateRegion; both refuse other threads,
 * because a context is current per thread, and both restore the previously bound texture so that
 * the caller's binding survives. A texture's GL name travels as its ImTextureID, with null
 * standing for failure. Successful uploads and updates, and releases that are carried out, raise
 * the shared change count.
 */
#include "platform/texture_factory.h"

#include <atomic>
#include <cstdint>

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/gl_picture_texture.h"

namespace hmi::platform {
namespace {

// An RGBA picture at this limit takes 16384 * 16384 * 4 = 1073741824 bytes, which still fits a
// 32-bit int.
constexpr int kMaxTextureSide = 16384;

}  // namespace

TextureMaker::Owner TextureMaker::NewOwner() {
    static std::atomic<Owner> next{0};
    // The first owner gets 1, and the atomic step keeps two threads from drawing the same number.
    return ++next;
}

GlTextureFactory::GlTextureFactory() : owner_thread_(std::this_thread::get_id()) {}

TextureResult GlTextureFactory::CreateTexture(const std::uint8_t* pixels, int width, int height) {
    return Upload(pixels, width, height, false);
}

TextureResult GlTextureFactory::CreateCoverageTexture(const std::uint8_t* coverage, int width, int height) {
    return Upload(coverage, width, height, true);
}

TextureResult GlTextureFactory::Upload(const std::uint8_t* pixels, int width, int height, bool coverage) {
    if (!OnOwnerThread()) return {nullptr, "texture requested outside the GUI thread"};
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide)
        return {nullptr, "image size not supported: " + std::to_string(width) + "x" + std::to_string(height)};
    // Starts at 0 so that a query that writes nothing is taken as a missing device.
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    if (max_side <= 0) return {nullptr, "no graphics device for the image"};
    if (width > max_side || height > max_side)
        return {nullptr, "image larger than the graphics device allows: " + std::to_string(width) + "x" +
                             std::to_string(height)};

    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    const GLuint name = BindNewPictureTexture();
    if (coverage) {
        // Red, green and blue always read as 1 and alpha reads the stored byte: coverage 128 is
        // drawn as white at 128/255, about half opaque.
        static const GLint kWhiteWithAlpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, kWhiteWithAlpha);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (name == 0 || error != GL_NO_ERROR) {
        // A refused picture may still have a name, which would leak if it were not deleted.
        if (name != 0) glDeleteTextures(1, &name);
        return {nullptr, error == GL_OUT_OF_MEMORY ? "not enough graphics memory for the image"
                                                   : "the graphics device refused the image"};
    }
    ++changes_;
    return {reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name)), {}};
}

void GlTextureFactory::ReleaseTexture(ImTextureID texture) {
    if (texture == nullptr || !OnOwnerThread()) return;
    const GLuint name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
    glDeleteTextures(1, &name);
    ++changes_;
}

bool GlTextureFactory::UpdateTexture(ImTextureID texture, const std::uint8_t* pixels, int width, int height) {
    // The size is not compared with the texture's: a smaller one would replace only the corner at
    // 0, 0 and still return true.
    return UpdateRegion(texture, 0, 0, width, height, GL_RGBA, pixels);
}

bool GlTextureFactory::UpdateCoverageRegion(ImTextureID texture, int x, int y, int width, int height,
                                            const std::uint8_t* coverage) {
    return UpdateRegion(texture, x, y, width, height, GL_RED, coverage);
}

bool GlTextureFactory::UpdateRegion(ImTextureID texture, int x, int y, int width, int height, unsigned format,
                                    const std::uint8_t* pixels) {
    if (texture == nullptr || pixels == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || !OnOwnerThread())
        return false;
    // Errors left by earlier GL calls are drained, or the check below would blame this update for
    // them.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)));
    // Rows are tightly packed: 5 coverage pixels take 5 bytes, where GL's default alignment of 4
    // would step 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A region reaching past the texture's edge is rejected by GL and ends as false.
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, format, GL_UNSIGNED_BYTE, pixels);
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (error != GL_NO_ERROR) return false;
    ++changes_;
    return true;
}

}  // namespace hmi::platform
