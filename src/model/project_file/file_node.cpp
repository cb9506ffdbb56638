#include "model/project_file/file_node.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Non-finite numbers never enter the model from a file: nothing could write them back.
double FiniteOrThrow(double value) {
  if (!std::isfinite(value)) throw std::runtime_error("non-finite number in project file");
  return value;
}

int SaturateToInt(double value) {
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

FileNode FileNode::operator[](std::string_view key) const {
  if (!IsMap()) return {};
  const auto it = value_->find(key);
  if (it == value_->end()) return {};
  return FileNode(*it);
}

std::size_t FileNode::size() const { return IsSeq() ? value_->size() : 0; }

FileNode FileNode::at(std::size_t index) const {
  if (!IsSeq() || index >= value_->size()) return {};
  return FileNode((*value_)[index]);
}

int FileNode::ToInt() const {
  if (value_ == nullptr) return 0;
  if (value_->is_number_unsigned()) {
    const auto v = value_->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
  }
  if (value_->is_number_integer()) {
    const auto v = value_->get<std::int64_t>();
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
  }
  if (value_->is_number_float()) {
    return SaturateToInt(std::nearbyint(FiniteOrThrow(value_->get<double>())));
  }
  return INT_MAX;
}

double FileNode::ToDouble() const {
  if (value_ == nullptr) return 0.0;
  if (!value_->is_number()) return DBL_MAX;
  return FiniteOrThrow(value_->get<double>());
}

float FileNode::ToFloat() const {
  if (value_ == nullptr) return 0.0f;
  if (!value_->is_number()) return FLT_MAX;
  const auto narrowed = static_cast<float>(ToDouble());
  if (!std::isfinite(narrowed)) throw std::runtime_error("number out of single-precision range");
  return narrowed;
}

bool FileNode::TryFloat(float& out) const {
  if (!IsNumber()) return false;
  const auto narrowed = static_cast<float>(value_->get<double>());
  if (!std::isfinite(narrowed)) return false;
  out = narrowed;
  return true;
}

std::string FileNode::ToString() const {
  if (value_ == nullptr || !value_->is_string()) return {};
  const auto& text = value_->get_ref<const ProjectJson::string_t&>();
  return std::string(text.data(), text.size());
}

std::uint32_t FileNode::ToColor() const {
  // Colours are written signed; an unsigned 32-bit form is taken as the same colour.
  if (value_ != nullptr && value_->is_number_integer()) {
    const auto v = value_->is_number_unsigned()
                       ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                             value_->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                       : value_->get<std::int64_t>();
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
