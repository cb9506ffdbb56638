#pragma once

#include <GL/gl.h>

namespace hmi::platform {

// Clears the errors of earlier calls and binds a new texture name to GL_TEXTURE_2D, drawn
// smoothed and clamped at its edges, with pixels read one byte aligned: how every picture's
// texture starts, on whichever context makes it.
inline GLuint BindNewPictureTexture() {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return name;
}

}  // namespace hmi::platform
