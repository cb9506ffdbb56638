#pragma once

// The help window "HMI 使用帮助", while open is set.
void DrawHelpWindow(bool& open);
