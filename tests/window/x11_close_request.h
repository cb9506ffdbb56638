#pragma once

// Sends the window what a window manager sends when the user clicks its close button
// (WM_PROTOCOLS with WM_DELETE_WINDOW). False when the X display could not be reached.
bool SendWindowCloseRequest(unsigned long x11_window);
