#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hmi_svg {

// One element of a sanitised document: its local name, its attributes in document order and
// its child elements (text is not kept).
struct SvgElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<SvgElement> children;

    const std::string* Attribute(std::string_view key) const;
};

// Reads a document that passed the sanitiser; nullopt when it is not well-formed XML.
std::optional<SvgElement> LoadSvgDocument(const std::string& sanitized);

}  // namespace hmi_svg
