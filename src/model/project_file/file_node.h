#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/project_file/document_value.h"

// A read-only view of one value of a parsed project document, converting values the way the
// project format has always been read: an int from a real rounds to nearest, a value that is not
// a number reads as INT_MAX (float FLT_MAX, double DBL_MAX), and a value that is not a string
// reads as "". An absent key gives an empty node.
class FileNode {
public:
    FileNode() = default;
    explicit FileNode(const DocumentValue& value) : value_(&value) {}

    bool empty() const { return value_ == nullptr; }
    bool IsMap() const { return Is(DocumentValue::Kind::kObject); }
    bool IsSeq() const { return Is(DocumentValue::Kind::kArray); }
    bool IsInt() const { return Is(DocumentValue::Kind::kInteger) || Is(DocumentValue::Kind::kUnsigned); }
    bool IsNumber() const { return IsInt() || Is(DocumentValue::Kind::kReal); }
    bool IsString() const { return Is(DocumentValue::Kind::kString); }

    // Child of a map by key; empty when absent or when this node is not a map. The key after the
    // one found last is tried first, inline: the reader asks for a record's keys mostly in the
    // order they are written.
    FileNode operator[](std::string_view key) const {
        if (IsMap() && next_member_ < value_->size) {
            const DocumentValue* run = value_->elements;
            const DocumentValue& name = run[0].elements[next_member_];
            if (name.kind == DocumentValue::Kind::kString && HoldsText(name, key)) {
                return FileNode(run[++next_member_]);
            }
        }
        return Find(key);
    }
    // Number of elements of a sequence, 0 for anything else.
    std::size_t size() const;
    // Element of a sequence; empty when out of range or when this node is not a sequence.
    FileNode at(std::size_t index) const;

    int ToInt() const;
    float ToFloat() const;
    double ToDouble() const;
    std::string ToString() const;
    // A number that fits a float; false for anything else, without throwing.
    bool TryFloat(float& out) const;
    // A packed colour: the file holds it as a signed 32-bit integer.
    std::uint32_t ToColor() const;

private:
    bool Is(DocumentValue::Kind kind) const { return value_ != nullptr && value_->kind == kind; }
    // The child by key, looked for among all members from where the last lookup ended.
    FileNode Find(std::string_view key) const;
    // The value of a number of any kind.
    double Number() const;

    const DocumentValue* value_ = nullptr;
    // The member after the one found last.
    mutable std::uint32_t next_member_ = 0;
};

// "Read always": an absent key gives 0, 0.0 or "" instead of the record default. A bool is a
// switch: an int that is true when not 0.
void ReadAlways(const FileNode& node, int& field);
void ReadAlways(const FileNode& node, float& field);
void ReadAlways(const FileNode& node, double& field);
void ReadAlways(const FileNode& node, std::string& field);
void ReadAlways(const FileNode& node, bool& field);
void ReadAlways(const FileNode& node, std::uint32_t& colour);

// "Read when present": an absent key keeps the record default.
void ReadIfPresent(const FileNode& node, int& field);
void ReadIfPresent(const FileNode& node, float& field);
void ReadIfPresent(const FileNode& node, double& field);
void ReadIfPresent(const FileNode& node, std::string& field);
void ReadIfPresent(const FileNode& node, bool& field);
void ReadIfPresent(const FileNode& node, std::uint32_t& colour);
