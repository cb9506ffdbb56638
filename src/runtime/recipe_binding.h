#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/records/device_records.h"
#include "model/records/recipe_records.h"
#include "model/records/tag_record.h"

inline constexpr const char* kRecipeBindingTooLong = "变量绑定超过4096字节，工程无法保存；请缩短地址、主机名或符号路径";
inline constexpr const char* kRecipeConversionInvalid = "变量换算无效；BOOL不支持倍率/偏移";

// Points `item` at `tag` (null when the id names none): its type, binding, the tag's raw range
// mapped through the tag's scaling, and its current value as the setpoint. Empty on success;
// otherwise the refusal, and the caller keeps its own item. A binding the project file could not
// hold is refused here, so the model never carries one.
std::string BindRecipeItem(HmiRecipeItem& item, const HmiTag* tag, const std::vector<HmiDevice>& devices,
                           const std::string& bound_vision_project);
