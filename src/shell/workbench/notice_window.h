#pragma once

#include <string>

// The window "提示" that carries every message of the shell. Shown while the notice is not
// empty; "知道了" clears it. A newer message simply replaces the shown one.
void DrawNoticeWindow(std::string& notice);
