#include "window/native_window.h"

#include <GLFW/glfw3.h>

// The window library's X11 entry, declared here: its native header also wants the RandR
// extension's headers, which nothing else here needs. An X window is an unsigned long.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

unsigned long NativeWindowId(GLFWwindow* window) { return window != nullptr ? glfwGetX11Window(window) : 0; }
