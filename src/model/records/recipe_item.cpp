/*
 * Converts a recipe setpoint between its engineering value and the raw number a device type can
 * hold. ToRaw does the inverse scaling and the type checks; WrittenValue and IsValid both build on
 * it, so a setpoint is judged and previewed by the same rule.
 */
#include <cmath>
#include <limits>

#include "model/records/enumerations.h"
#include "model/records/recipe_records.h"

namespace {

bool InIntegerRange(int type, double n, const HmiRecipeItem& item) {
    switch (type) {
    // A Bool takes no scaling: only an unscaled 0 or 1 passes.
    case kHmiValueBool: return item.scale == 1.0 && item.offset == 0.0 && (n == 0.0 || n == 1.0);
    case kHmiValueInt16: return n >= -32768.0 && n <= 32767.0;
    case kHmiValueUInt16: return n >= 0.0 && n <= 65535.0;
    case kHmiValueInt32: return n >= -2147483648.0 && n <= 2147483647.0;
    case kHmiValueUInt32: return n >= 0.0 && n <= 4294967295.0;
    default: return false;
    }
}

}  // namespace

bool HmiRecipeItem::ToRaw(double& raw) const {
    if (!std::isfinite(scale) || scale == 0.0 || !std::isfinite(offset)) return false;
    const double converted = (value - offset) / scale;
    if (!std::isfinite(converted)) return false;
    if (type == kHmiValueFloat32) {
        // The trip through float shows the precision really stored: 0.1 becomes about
        // 0.10000000149, and that is the raw value returned.
        const double widened = static_cast<double>(static_cast<float>(converted));
        if (!std::isfinite(widened)) return false;
        raw = widened;
        return true;
    }
    if (type < kHmiValueBool || type > kHmiValueUInt32) return false;
    // Integer registers hold only whole numbers: a setpoint that lands between two is refused
    // rather than silently rounded.
    const double n = std::round(converted);
    constexpr double kRelativeTolerance = 1.7763568394002505e-15;
    // Division can miss a whole number by a few last bits: 0.3 / 0.1 gives 2.9999999999999996,
    // which passes as 3, while 0.35 / 0.1 gives about 3.5 and is refused. The fmax keeps the
    // tolerance from shrinking to nothing near zero.
    if (std::fabs(converted - n) > std::fmax(std::fabs(converted), 1.0) * kRelativeTolerance) {
        return false;
    }
    if (!InIntegerRange(type, n, *this)) return false;
    raw = n;
    return true;
}

double HmiRecipeItem::WrittenValue() const {
    double raw = 0.0;
    if (!ToRaw(raw)) return std::numeric_limits<double>::quiet_NaN();
    return raw * scale + offset;
}

bool HmiRecipeItem::IsValid() const {
    if (tag < 1) return false;
    // Every comparison with NaN is false, so the limit tests below would let one through.
    if (!std::isfinite(value) || !std::isfinite(min) || !std::isfinite(max)) return false;
    if (min > max || value < min || value > max) return false;
    if (unit.size() > kMaxRecipeUnitBytes) return false;
    double raw = 0.0;
    // Scaling back can overflow even when the raw value is finite, hence the second test.
    return ToRaw(raw) && std::isfinite(raw * scale + offset);
}
