#pragma once

#include <functional>

class GraphicsDevice;

// Runs frames of the owner's modal GUI context until draw_frame answers true, so that a caller
// in the middle of its own frame gets a synchronous answer. The caller's frame is left as it is
// and continues afterwards. A close request of the window while the loop runs is not acted on
// here but kept: the frame loop meets it after the box and runs its usual guard. Modal loops do not nest: a call from
// inside one draws nothing and answers false (the caller then gives its neutral answer).
bool RunModalLoop(GraphicsDevice& owner, const std::function<bool()>& draw_frame);
