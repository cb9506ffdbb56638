/*
 * Finds members and elements among parsed values and converts them to the types of record fields.
 * Lookups return views, empty ones for anything absent, so they can be chained without checks in
 * between. The ReadAlways overloads convert whatever node they get, while the ReadIfPresent ones
 * leave the field untouched for an empty node. A present value of the wrong kind is converted by
 * both, to the fallback of its conversion.
 */
#include "model/project_file/file_node.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

// Non-finite numbers never enter the model from a file: nothing could write them back.
double FiniteOrThrow(double value) {
    if (!std::isfinite(value)) throw std::runtime_error("non-finite number in project file");
    return value;
}

// The bounds are tested before the cast because casting an out-of-range double to int is
// undefined. NaN would pass both tests, so callers must rule it out first.
int SaturateToInt(double value) {
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

FileNode FileNode::Find(std::string_view key) const {
    if (!IsMap()) return {};
    const std::uint32_t count = value_->size;
    // An empty object has null `elements`, so there is no header to read.
    if (count == 0) return {};
    const DocumentValue* run = value_->elements;
    const DocumentValue* keys = run[0].elements;
    // The search starts after the last hit and wraps: with three members and a last hit at 1, it
    // tries 2, 0, 1.
    std::uint32_t member = next_member_ < count ? next_member_ : 0;
    for (std::uint32_t tried = 0; tried < count; ++tried) {
        const DocumentValue& name = keys[member];
        // A shadowed key has another kind, so {"a":1,"a":2} gives 2 wherever the search starts.
        if (HoldsText(name, key) && name.kind == DocumentValue::Kind::kString) {
            next_member_ = member + 1;
            return FileNode(run[member + 1]);
        }
        if (++member == count) member = 0;
    }
    // A miss keeps `next_member_`, so asking for an absent optional key does not lose the place.
    return {};
}

std::size_t FileNode::size() const { return IsSeq() ? value_->size : 0; }

FileNode FileNode::at(std::size_t index) const {
    if (!IsSeq() || index >= value_->size) return {};
    return FileNode(value_->elements[index]);
}

// Callers check IsNumber() first: the default branch reads the union as a real.
double FileNode::Number() const {
    switch (value_->kind) {
    case DocumentValue::Kind::kInteger: return static_cast<double>(value_->integer);
    case DocumentValue::Kind::kUnsigned: return static_cast<double>(value_->unsigned_integer);
    default: return value_->real;
    }
}

int FileNode::ToInt() const {
    if (value_ == nullptr) return 0;
    switch (value_->kind) {
    case DocumentValue::Kind::kUnsigned: return INT_MAX;
    case DocumentValue::Kind::kInteger:
        return static_cast<int>(std::clamp<std::int64_t>(value_->integer, INT_MIN, INT_MAX));
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    case DocumentValue::Kind::kReal: return SaturateToInt(std::nearbyint(FiniteOrThrow(value_->real)));
    default: return INT_MAX;
    }
}

double FileNode::ToDouble() const {
    if (value_ == nullptr) return 0.0;
    if (!IsNumber()) return DBL_MAX;
    return FiniteOrThrow(Number());
}

float FileNode::ToFloat() const {
    if (value_ == nullptr) return 0.0f;
    if (!IsNumber()) return FLT_MAX;
    // A finite double can still overflow here: 1e39 becomes infinity and is refused below.
    const auto narrowed = static_cast<float>(ToDouble());
    if (!std::isfinite(narrowed)) throw std::runtime_error("number out of single-precision range");
    return narrowed;
}

bool FileNode::TryFloat(float& out) const {
    if (!IsNumber()) return false;
    const auto narrowed = static_cast<float>(Number());
    if (!std::isfinite(narrowed)) return false;
    out = narrowed;
    return true;
}

std::string FileNode::ToString() const {
    if (!IsString()) return {};
    return std::string(value_->text, value_->size);
}

std::uint32_t FileNode::ToColor() const {
    // Colours are written signed; an unsigned 32-bit form is taken as the same colour.
    if (Is(DocumentValue::Kind::kInteger)) {
        const std::int64_t v = value_->integer;
        // Both -1 and 4294967295 give 0xFFFFFFFF; 4294967296 falls through to ToInt() and
        // saturates to 0x7FFFFFFF.
        if (v >= INT_MIN && v <= static_cast<std::int64_t>(UINT32_MAX)) {
            return static_cast<std::uint32_t>(v);
        }
    }
    return static_cast<std::uint32_t>(ToInt());
}

void ReadAlways(const FileNode& node, int& field) { field = node.ToInt(); }
void ReadAlways(const FileNode& node, float& field) { field = node.ToFloat(); }
void ReadAlways(const FileNode& node, double& field) { field = node.ToDouble(); }
void ReadAlways(const FileNode& node, std::string& field) { field = node.ToString(); }
// A real is rounded first, so 0.4 reads as false; a string reads as INT_MAX, hence true.
void ReadAlways(const FileNode& node, bool& field) { field = node.ToInt() != 0; }
void ReadAlways(const FileNode& node, std::uint32_t& colour) { colour = node.ToColor(); }

void ReadIfPresent(const FileNode& node, int& field) {
    if (!node.empty()) ReadAlways(node, field);
}
void ReadIfPresent(const FileNode& node, float& field) {
    if (!node.empty()) ReadAlways(node, field);
}
void ReadIfPresent(const FileNode& node, double& field) {
    if (!node.empty()) ReadAlways(node, field);
}
void ReadIfPresent(const FileNode& node, std::string& field) {
    if (!node.empty()) ReadAlways(node, field);
}
void ReadIfPresent(const FileNode& node, bool& field) {
    if (!node.empty()) ReadAlways(node, field);
}
void ReadIfPresent(const FileNode& node, std::uint32_t& colour) {
    if (!node.empty()) ReadAlways(node, colour);
}
