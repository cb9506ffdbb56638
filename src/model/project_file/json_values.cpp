#include "model/project_file/json_values.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

double JsonDouble(double value) {
    if (!std::isfinite(value)) throw std::runtime_error("数值不是有限数（NaN 或无穷大），无法保存");
    return value;
}

double JsonFloat(float value) {
    if (!std::isfinite(value)) throw std::runtime_error("数值不是有限数（NaN 或无穷大），无法保存");
    // The shortest decimal that reads back as the same float keeps the file readable (0.1, not
    // 0.10000000149011612) and the value exact.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof(text), value);
    double shortest = 0.0;
    std::from_chars(text, written.ptr, shortest);
    return static_cast<float>(shortest) == value ? shortest : static_cast<double>(value);
}
