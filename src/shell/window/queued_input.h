#pragma once

#include <deque>
#include <set>

#include <imgui.h>

struct GLFWwindow;

// The window's input in the order it happened, handed to the GUI library as frames can take it.
// The library samples buttons, keys and the pointer once a frame: on a busy machine, or while a
// box opens, a click or a key tap that began and ended between two frames would be lost, two
// clicks would merge into one at the last pointer position, and text typed after a click would
// reach the frame before the field it was typed into is active. Here a frame takes events until
// one would change what an earlier one of the same frame started: the rest wait for the next.
class QueuedInput
{
public:
    void PointerMoved(double x, double y);
    void Button(int button, bool down);
    void Key(int key, int scancode, int action, int mods);
    void Character(unsigned int character);
    void Scroll(double x, double y);

    // Between the GLFW back end's new frame and the library's: what this frame sees, into the
    // current GUI context.
    void Feed(GLFWwindow* window);
    // Events wait for a later frame.
    bool pending() const { return !events_.empty(); }

private:
    enum class Kind { pointer, button, key, character, scroll };
    struct Event
    {
        Kind kind = Kind::pointer;
        ImVec2 position;  // pointer and button
        int code = 0;     // button, key or character
        int scancode = 0, action = 0, mods = 0;
        ImVec2 wheel;
    };

    std::deque<Event> events_;
    ImVec2 pointer_{-1.0f, -1.0f};  // where the last event left it, in window pixels
    bool pointer_known_ = false;
    ImVec2 fed_pointer_{-1.0f, -1.0f};
    bool fed_down_[ImGuiMouseButton_COUNT] = {};
};
