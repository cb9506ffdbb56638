#pragma once

#include <stdexcept>
#include <string>

namespace hmi_svg {

// Ends a conversion to native shapes; the file itself stays usable as an SVG picture.
[[noreturn]] inline void RefuseConversion(const std::string& reason) {
    throw std::runtime_error("SVG不能转为原生对象：" + reason + "；原文件不变，可继续作为SVG图片使用");
}

}  // namespace hmi_svg
