#pragma once

struct GLFWwindow;

// The window as the display server names it, for what the server says about it; 0 for none.
unsigned long NativeWindowId(GLFWwindow* window);
