#include "shell/window/queued_input.h"

#include <cfloat>

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

void QueuedInput::PointerMoved(double x, double y)
{
    pointer_ = ImVec2(static_cast<float>(x), static_cast<float>(y));
    pointer_known_ = true;
    // Moves between two queued events are kept as one: only where the pointer was matters.
    if (!events_.empty() && events_.back().kind == Kind::pointer)
        events_.back().position = pointer_;
    else
        events_.push_back(Event{Kind::pointer, pointer_, 0, 0, 0, 0, ImVec2()});
}

void QueuedInput::Button(int button, bool down)
{
    if (button < 0 || button >= ImGuiMouseButton_COUNT)
        return;
    Event event;
    event.kind = Kind::button;
    event.position = pointer_;
    event.code = button;
    event.action = down ? GLFW_PRESS : GLFW_RELEASE;
    events_.push_back(event);
}

void QueuedInput::Key(int key, int scancode, int action, int mods)
{
    Event event;
    event.kind = Kind::key;
    event.code = key;
    event.scancode = scancode;
    event.action = action;
    event.mods = mods;
    events_.push_back(event);
}

void QueuedInput::Character(unsigned int character)
{
    Event event;
    event.kind = Kind::character;
    event.code = static_cast<int>(character);
    events_.push_back(event);
}

void QueuedInput::Scroll(double x, double y)
{
    Event event;
    event.kind = Kind::scroll;
    event.wheel = ImVec2(static_cast<float>(x), static_cast<float>(y));
    events_.push_back(event);
}

void QueuedInput::Feed(GLFWwindow* window)
{
    ImGuiIO& io = ImGui::GetIO();
    if (!pointer_known_) {
        double x = 0, y = 0;
        glfwGetCursorPos(window, &x, &y);
        fed_pointer_ = pointer_ = ImVec2(static_cast<float>(x), static_cast<float>(y));
        pointer_known_ = true;
    }
    bool button_changed = false;
    bool key_or_text = false;
    std::set<int> pressed_keys;
    while (!events_.empty()) {
        const Event& event = events_.front();
        // A button change stands alone in its frame: what came before it is seen first, what
        // comes after it (a move, a key, text) is seen with the button's new state.
        if (button_changed)
            break;
        if (event.kind == Kind::button) {
            if (key_or_text)
                break;
            fed_pointer_ = event.position;
            fed_down_[event.code] = event.action == GLFW_PRESS;
            button_changed = true;
        } else if (event.kind == Kind::pointer) {
            fed_pointer_ = event.position;
        } else if (event.kind == Kind::key) {
            // A key released in the frame that pressed it would never be seen down.
            if (event.action == GLFW_RELEASE && pressed_keys.count(event.code) != 0)
                break;
            if (event.action == GLFW_PRESS)
                pressed_keys.insert(event.code);
            ImGui_ImplGlfw_KeyCallback(window, event.code, event.scancode, event.action, event.mods);
            key_or_text = true;
        } else if (event.kind == Kind::character) {
            io.AddInputCharacter(static_cast<unsigned int>(event.code));
            key_or_text = true;
        } else {
            io.MouseWheelH += event.wheel.x;
            io.MouseWheel += event.wheel.y;
        }
        events_.pop_front();
    }
    // The back end read the pointer and the buttons as they are now; a frame sees them as the
    // events it took left them. A window without the focus keeps the back end's "no pointer".
    if (io.MousePos.x != -FLT_MAX)
        io.MousePos = fed_pointer_;
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button)
        io.MouseDown[button] = fed_down_[button];
}
