#pragma once

#include <string>

class HmiProjectModel;
struct HmiMacro;

namespace hmi {

// "新增动作宏": a new macro after the last one. Empty when added; else why not, and nothing changed.
std::string AddNewMacro(HmiProjectModel& model);

// "增加步骤": a new step at the end of the macro. Empty when added; else why not.
std::string AddMacroStep(const HmiProjectModel& model, HmiMacro& macro);

}  // namespace hmi
