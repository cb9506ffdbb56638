#pragma once

// Sends the display server, over the connection of the current OpenGL context, a request it
// refuses (an unmap of a window that does not exist) and waits for the answer. False when no
// context is current.
bool SendRefusedRequest();
