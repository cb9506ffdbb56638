#pragma once

// Shows parts of the back buffer of the current OpenGL context's window in the window without
// swapping buffers, so the back buffer keeps its picture from one frame to the next and a frame
// need only draw and show what changed. Not every driver offers it.
namespace hmi::platform {

class BackBufferRegions {
public:
    // Looks for the driver's way on the context current on this thread; false when it has none.
    bool Find();
    bool available() const { return copy_ != nullptr; }
    // Shows the region, in pixels with rows counted from the bottom as OpenGL does.
    void Show(int x, int y, int width, int height) const;

private:
    void (*copy_)() = nullptr;  // the driver's function, of its own type
    void* display_ = nullptr;
    unsigned long drawable_ = 0;
};

}  // namespace hmi::platform
