#include "model/storage/svg_sanitize.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace hmi_svg {
namespace {

constexpr std::size_t kMaxInputBytes = 262144;
constexpr int kMaxElements = 512;
constexpr int kMaxDepth = 32;
constexpr int kMaxAttributes = 40;
constexpr std::size_t kMaxNumericBytes = 32768;
constexpr double kMaxMagnitude = 1000000.0;
constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";

constexpr const char* kXmlInvalid = "SVG的XML格式无效，禁止DTD和外部实体";

const std::set<std::string_view>& AllowedElements() {
    static const std::set<std::string_view> names = {
        "svg",      "g",       "defs",           "path",           "rect", "circle", "ellipse", "line",
        "polyline", "polygon", "linearGradient", "radialGradient", "stop", "title",  "desc"};
    return names;
}

const std::set<std::string_view>& NumericAttributes() {
    static const std::set<std::string_view> names = {
        "width", "height", "viewBox", "x", "y", "x1", "x2", "y1", "y2", "cx", "cy", "r", "rx", "ry", "fx",
        "fy", "d", "points", "transform", "fill-opacity", "stroke-width", "stroke-opacity", "stroke-miterlimit",
        "stroke-dasharray", "stroke-dashoffset", "opacity", "offset", "stop-opacity", "gradientTransform"};
    return names;
}

const std::set<std::string_view>& TextAttributes() {
    static const std::set<std::string_view> names = {
        "id", "preserveAspectRatio", "fill", "fill-rule", "stroke", "stroke-linecap", "stroke-linejoin",
        "stop-color", "gradientUnits", "spreadMethod"};
    return names;
}

[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            length = 2;
            code = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            code = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Every number in a numeric attribute must be a finite decimal of at most a million in size;
// letters, separators and path commands between numbers are skipped.
void CheckNumeric(std::string_view value) {
    if (value.size() > kMaxNumericBytes) Refuse("SVG单条路径过长");
    std::string lowered(value);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered.find("nan") != std::string::npos || lowered.find("inf") != std::string::npos) Refuse("SVG数值无效");

    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < value.size()) {
        const char c = value[i];
        if (c != '+' && c != '-' && c != '.' && !is_digit(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        if (value[end] == '+' || value[end] == '-') ++end;
        std::size_t digits = 0;
        while (end < value.size() && is_digit(value[end])) ++end, ++digits;
        if (end < value.size() && value[end] == '.') {
            ++end;
            while (end < value.size() && is_digit(value[end])) ++end, ++digits;
        }
        if (digits == 0) Refuse("SVG坐标数值超限");
        if (end < value.size() && (value[end] == 'e' || value[end] == 'E')) {
            std::size_t exponent = end + 1;
            if (exponent < value.size() && (value[exponent] == '+' || value[exponent] == '-')) ++exponent;
            if (exponent < value.size() && is_digit(value[exponent])) {
                while (exponent < value.size() && is_digit(value[exponent])) ++exponent;
                end = exponent;
            }
        }
        const std::string number(value.substr(i, end - i));
        const double parsed = std::strtod(number.c_str(), nullptr);
        if (!std::isfinite(parsed) || std::fabs(parsed) > kMaxMagnitude) Refuse("SVG坐标数值超限");
        i = end;
    }
}

// A fill or stroke that starts "url(" must be a plain same-document reference: url(#name).
void CheckReference(std::string_view value) {
    if (value.substr(0, 4) != "url(") return;
    if (value.size() < 5 || value[4] != '#' || value.back() != ')') Refuse("SVG只允许内部渐变引用");
    for (std::size_t i = 5; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\'' || c == '"' || c == ' ' || c == '\\' || c == '\t' || c == '\r' || c == '\n') {
            Refuse("SVG只允许内部渐变引用");
        }
    }
}

struct QualifiedName {
    std::string prefix;
    std::string local;
};

QualifiedName SplitName(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return {"", std::string(name)};
    return {std::string(name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

class Writer {
public:
    std::string Run(const tinyxml2::XMLDocument& document) {
        int roots = 0;
        for (const tinyxml2::XMLNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
            if (node->ToElement() != nullptr) {
                if (++roots > 1) Refuse(kXmlInvalid);
                Element(*node->ToElement(), 1, {{"xml", "http://www.w3.org/XML/1998/namespace"}});
            } else {
                Other(*node, node == document.FirstChild());
            }
        }
        if (elements_ == 0) Refuse("SVG缺少图形根节点");
        return out_;
    }

private:
    using Namespaces = std::map<std::string, std::string>;

    static std::string Resolve(const Namespaces& scope, const std::string& prefix) {
        const auto found = scope.find(prefix);
        if (found != scope.end()) return found->second;
        if (prefix.empty()) return "";
        Refuse(kXmlInvalid);
    }

    void CheckElementName(const QualifiedName& name, const Namespaces& scope) {
        const std::string ns = Resolve(scope, name.prefix);
        if (AllowedElements().count(name.local) == 0 || (!ns.empty() && ns != kSvgNamespace)) {
            Refuse("SVG含不支持元素：" + name.local + "；文字请转路径，效果请转PNG");
        }
    }

    void Element(const tinyxml2::XMLElement& element, int depth, Namespaces scope) {
        if (depth > kMaxDepth) Refuse(kXmlInvalid);
        for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
            const std::string_view name = a->Name();
            if (name == "xmlns") scope[""] = a->Value();
            if (name.substr(0, 6) == "xmlns:") scope[std::string(name.substr(6))] = a->Value();
        }
        const QualifiedName qualified = SplitName(element.Name());
        CheckElementName(qualified, scope);
        if (++elements_ > kMaxElements) Refuse("SVG最多512个元素");
        if (elements_ == 1 && qualified.local != "svg") Refuse("SVG根节点无效");
        out_ += "<" + qualified.local;
        if (elements_ == 1) out_ += std::string(" xmlns=\"") + kSvgNamespace + "\"";
        Attributes(element, scope);
        if (element.FirstChild() == nullptr) {
            out_ += "/>";
            return;
        }
        out_ += ">";
        for (const tinyxml2::XMLNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
            if (child->ToElement() != nullptr) {
                Element(*child->ToElement(), depth + 1, scope);
            } else {
                Other(*child, false);
            }
        }
        out_ += "</" + qualified.local + ">";
    }

    void Attributes(const tinyxml2::XMLElement& element, const Namespaces& scope) {
        int count = 0;
        for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
            const std::string_view full_name = a->Name();
            if (full_name == "xmlns" || full_name.substr(0, 6) == "xmlns:") continue;
            const QualifiedName name = SplitName(full_name);
            // A prefixed attribute always lives in some other namespace (xml, xlink, editors).
            if (!name.prefix.empty()) Resolve(scope, name.prefix);
            const bool numeric = NumericAttributes().count(name.local) != 0;
            if (++count > kMaxAttributes || !name.prefix.empty() ||
                (!numeric && TextAttributes().count(name.local) == 0)) {
                Refuse("SVG不支持属性：" + name.local + "；请导出基础图形SVG");
            }
            const std::string_view value = a->Value();
            if (numeric) CheckNumeric(value);
            if (name.local == "fill" || name.local == "stroke") CheckReference(value);
            out_ += " " + name.local + "=\"" + Escape(value) + "\"";
        }
    }

    void Other(const tinyxml2::XMLNode& node, bool first_in_document) {
        if (const tinyxml2::XMLText* text = node.ToText()) {
            const std::string_view value = text->Value();
            if (value.find_first_not_of(" \t\r\n") != std::string_view::npos) out_ += Escape(value);
        } else if (const tinyxml2::XMLDeclaration* declaration = node.ToDeclaration()) {
            const std::string_view value = declaration->Value();
            const bool xml_declaration = value == "xml" || value.substr(0, 4) == "xml ";
            if (!xml_declaration || !first_in_document) Refuse("SVG禁止处理指令和DTD");
        } else if (node.ToUnknown() != nullptr) {
            Refuse(kXmlInvalid);
        }
    }

    std::string out_;
    int elements_ = 0;
};

}  // namespace

std::string Sanitize(const std::string& svg) {
    if (svg.empty() || svg.size() > kMaxInputBytes || svg.find('\0') != std::string::npos) {
        Refuse("SVG须为UTF-8且不超过256KB");
    }
    if (!IsValidUtf8(svg)) Refuse("SVG编码无效");
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError result = document.Parse(svg.data(), svg.size());
    if (result == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) Refuse("SVG缺少图形根节点");
    if (result != tinyxml2::XML_SUCCESS) Refuse(kXmlInvalid);
    return Writer().Run(document);
}

}  // namespace hmi_svg
