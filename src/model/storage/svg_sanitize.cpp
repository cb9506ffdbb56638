/*
 * Writes an SVG document anew from a short list of drawing elements and attributes, and throws
 * std::runtime_error with a message for the user at the first thing outside it. Sanitize checks
 * the raw bytes for size, NULs and UTF-8 before libxml2 sees them; Sanitizer then pulls one node
 * at a time from the reader and appends what it accepts to out_. Parser errors and warnings arrive
 * through a callback that sets the sanitizer's problem code, so the handler has to be installed
 * before Run, which looks at that code after each read.
 */
#include "model/storage/svg_sanitize.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "model/storage/svg_numbers.h"
#include "model/text/xml_text_lines.h"

namespace hmi_svg {
namespace {

// 256 times 1024 bytes; the message in Sanitize states the same limit in words.
constexpr std::size_t kMaxInputBytes = 262144;
// The message in StartElement has this number written out, so the two have to change together.
constexpr int kMaxElements = 512;
constexpr int kMaxDepth = 32;
constexpr int kMaxAttributes = 40;
constexpr std::size_t kMaxNumericBytes = 32768;
constexpr double kMaxMagnitude = 1000000.0;
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kNamespaceDeclarations = "http://www.w3.org/2000/xmlns/";

const char* const kXmlMessage = "SVG的XML格式无效，禁止DTD和外部实体";

// Names are compared exactly, including case. Elements such as text, image, use, style and script
// have no entry and are refused.
constexpr std::array<std::string_view, 15> kElements = {
    "svg",      "g",       "defs",           "path",           "rect", "circle", "ellipse", "line",
    "polyline", "polygon", "linearGradient", "radialGradient", "stop", "title",  "desc"};

// numeric sends the value through CheckNumeric. Of the others, fill and stroke get a check of
// their own in Attribute.
struct AttributeRule {
    std::string_view name;
    bool numeric;
};

// Attributes without a row, such as href, style or event handlers, refuse the document. The count
// has to match the rows: one row too many does not compile, but one too few would leave a rule
// with an empty name.
constexpr std::array<AttributeRule, 39> kAttributes = {{
    {"id", false},
    {"width", true},
    {"height", true},
    {"viewBox", true},
    {"preserveAspectRatio", false},
    {"x", true},
    {"y", true},
    {"x1", true},
    {"x2", true},
    {"y1", true},
    {"y2", true},
    {"cx", true},
    {"cy", true},
    {"ry", true},
    {"fx", true},
    {"fy", true},
    {"d", true},
    {"points", true},
    {"transform", true},
    {"fill", false},
    {"fill-opacity", true},
    {"fill-rule", false},
    {"stroke", false},
    {"stroke-width", true},
    {"stroke-opacity", true},
    {"r", true},
    {"stroke-linecap", false},
    {"stroke-linejoin", false},
    {"stroke-miterlimit", true},
    {"stroke-dasharray", true},
    {"stroke-dashoffset", true},
    {"opacity", true},
    {"offset", true},
    {"stop-color", false},
    {"stop-opacity", true},
    {"gradientUnits", false},
    {"gradientTransform", true},
    {"spreadMethod", false},
    {"rx", true},
}};

[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

// Decodes each sequence to its code point, so that overlong forms, surrogates and values above
// 0x10ffff are refused along with broken sequences.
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
        // Checked before the following bytes are read, as a sequence may be cut off at the end of
        // the text.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. The
        // bytes c0 af decode to 0x2f, below the 0x80 of a two-byte form, and are refused.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

// libxml2 gives null where there is no value or namespace; as an empty view it can be compared
// like any other.
std::string_view View(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Tab, line feed and carriage return go out as character references: a reader turns them into
// spaces in attribute values and a carriage return into a line feed in text, so written plainly
// they would not come back as they were.
void AppendXmlEscaped(std::string& out, std::string_view value) {
    // Start of the run not yet written. For a<b the run a is written at the <, then the entity,
    // and plain moves to 2, so that b follows after the loop.
    std::size_t plain = 0;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char* entity = nullptr;
        switch (value[at]) {
        case '&': entity = "&amp;"; break;
        case '"': entity = "&quot;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '\t': entity = "&#9;"; break;
        case '\n': entity = "&#10;"; break;
        case '\r': entity = "&#13;"; break;
        // This continues the for loop, not just the switch, so an ordinary character stays in the
        // pending run.
        default: continue;
        }
        out.append(value.substr(plain, at - plain));
        out += entity;
        plain = at + 1;
    }
    out.append(value.substr(plain));
}

// Whether text holds word (lower-case letters) in any letter case.
bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    // Setting bit 0x20 lowers ASCII letters, and no other byte turns into a letter by it. A word
    // longer than the text gives no round of the loop.
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t matched = 0;
        while (matched < word.size() && (text[at + matched] | 0x20) == word[matched]) ++matched;
        if (matched == word.size()) return true;
    }
    return false;
}

// Bounds each number found in the value without checking the grammar around it: command letters,
// commas, units and brackets are stepped over. M10-20.5 is checked as 10 and -20.5.
void CheckNumeric(std::string_view value) {
    if (value.size() > kMaxNumericBytes) Refuse("SVG单条路径过长");
    // Looked for separately because the scan below steps over letters and would pass these words
    // by.
    if (ContainsIgnoringCase(value, "nan") || ContainsIgnoringCase(value, "inf")) {
        Refuse("SVG数值无效");
    }
    std::size_t at = 0;
    while (at < value.size()) {
        const char c = value[at];
        if (c != '+' && c != '-' && c != '.' && (c < '0' || c > '9')) {
            ++at;
            continue;
        }
        std::size_t used = 0;
        const double number = ParseLeadingNumber(value.substr(at), used);
        // A sign or point that starts no number is refused, as in --5. So is 1e999, which converts
        // to infinity, and 1e7, which exceeds the magnitude limit.
        if (used == 0 || !std::isfinite(number) || std::fabs(number) > kMaxMagnitude) {
            Refuse("SVG坐标数值超限");
        }
        at += used;
    }
}

// A paint that the renderer could read as a reference must name an element of this document:
// url(#name) and nothing else. The function name is matched in any letter case, also after
// leading white space, and a backslash anywhere (a CSS escape could spell the name) counts too.
void CheckPaintReference(std::string_view value) {
    std::size_t start = 0;
    while (start < value.size() && IsSvgSpace(value[start])) ++start;
    const std::string_view paint = value.substr(start);
    const bool reference = AsciiLower(paint.substr(0, 4)) == "url(";
    // Plain colours and keywords leave here. A value with a backslash goes on to the strict form
    // even without a leading url(.
    if (!reference && value.find('\\') == std::string_view::npos) return;
    // Leading white space was skipped just to recognise the reference; start != 0 then refuses it.
    // url(#a) passes, while url(b.svg#a) fails for want of a # right after the bracket.
    if (!reference || start != 0 || paint.size() < 6 || paint[4] != '#' || paint.back() != ')') {
        Refuse("SVG只允许内部渐变引用");
    }
    // The ends alone do not prove a single reference: url(#a) url(b) also begins and ends
    // correctly, and is refused for the space inside.
    for (char c : paint.substr(5)) {
        if (c == '\'' || c == '"' || c == ' ' || c == '\\' || c == '\t' || c == '\r' || c == '\n') {
            Refuse("SVG只允许内部渐变引用");
        }
    }
}

// The pointer is into the constant table and stays valid; null means that the attribute is not
// supported.
const AttributeRule* FindAttribute(std::string_view name) {
    for (const auto& rule : kAttributes) {
        if (rule.name == name) return &rule;
    }
    return nullptr;
}

// An element in no namespace is taken like one in the SVG namespace. Callers pass the local name,
// so a prefix is neither checked nor written out.
void CheckElementName(std::string_view name, std::string_view space) {
    const bool known = std::find(kElements.begin(), kElements.end(), name) != kElements.end();
    if (!known || !(space.empty() || space == kSvgNamespace)) {
        Refuse("SVG含不支持元素：" + std::string(name) + "；文字请转路径，效果请转PNG");
    }
}

struct ReaderDeleter {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};

// Any error or warning of the reader refuses the document; the first one tells why.
void NoteReaderProblem(void* first_problem, xmlErrorPtr problem) {
    int& code = *static_cast<int*>(first_problem);
    if (code == XML_ERR_OK) code = problem ? problem->code : XML_ERR_INTERNAL_ERROR;
}

// Serves one document: out_ and elements_ build up over a single Run. The reader is borrowed, not
// owned, and has to outlive this object.
class Sanitizer {
public:
    Sanitizer(xmlTextReaderPtr reader, std::string_view svg) : reader_(reader), start_lines_(svg) {
        out_.reserve(svg.size());
    }

    std::string Run() {
        while (true) {
            const int status = xmlTextReaderRead(reader_);
            // The code is checked even when the read succeeded, because a warning does not stop
            // the reader.
            if (status < 0 || problem_ != XML_ERR_OK) {
                // Nothing but comments, or nothing at all, ends as content without a root element.
                if (elements_ == 0 && problem_ == XML_ERR_DOCUMENT_END) Refuse("SVG缺少图形根节点");
                Refuse(kXmlMessage);
            }
            if (status == 0) break;
            HandleNode();
        }
        return out_;
    }

    // Points into this object, so the object must stay in place for as long as the reader may
    // report to the handler.
    int* problem_code() { return &problem_; }

private:
    void HandleNode() {
        switch (xmlTextReaderNodeType(reader_)) {
        case XML_READER_TYPE_ELEMENT: StartElement(); break;
        // The reader reports no end for an element written as <g/>, which is why StartElement
        // closes that one itself.
        case XML_READER_TYPE_END_ELEMENT:
            CheckElementName(View(xmlTextReaderConstLocalName(reader_)), View(xmlTextReaderConstNamespaceUri(reader_)));
            out_ += "</";
            out_ += View(xmlTextReaderConstLocalName(reader_));
            out_ += '>';
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA: {
            const std::string_view text = View(xmlTextReaderConstValue(reader_));
            // Text made of white space alone is dropped. The rest, CDATA included, is written as
            // escaped text, so markup inside a CDATA section comes out as characters, not
            // elements.
            if (!std::all_of(text.begin(), text.end(), IsSvgSpace)) AppendXmlEscaped(out_, text);
            break;
        }
        // Refuse does not return, so control does not run on into the next cases.
        case XML_READER_TYPE_PROCESSING_INSTRUCTION: Refuse("SVG禁止处理指令和DTD");
        // DTDs are never processed: a document type declaration is a malformed SVG here.
        case XML_READER_TYPE_DOCUMENT_TYPE:
        // Entity references show up as nodes because the reader is created without entity
        // substitution.
        case XML_READER_TYPE_ENTITY_REFERENCE:
        case XML_READER_TYPE_ENTITY: Refuse(kXmlMessage);
        default: break;  // comments and white space between elements
        }
    }

    void StartElement() {
        const std::string_view name = View(xmlTextReaderConstLocalName(reader_));
        // Taken for each element in document order, before the first check can refuse it, and
        // while the reader still stands on the element and not on an attribute.
        const long line = start_lines_.Next(xmlGetLineNo(xmlTextReaderCurrentNode(reader_)));
        CheckElementName(name, View(xmlTextReaderConstNamespaceUri(reader_)));
        // The root has depth 0, so 32 levels are accepted and an element on the 33rd is refused.
        if (xmlTextReaderDepth(reader_) >= kMaxDepth)
            Refuse("SVG第 " + std::to_string(line) + " 行的元素嵌套超过 " + std::to_string(kMaxDepth) + " 层");
        if (++elements_ > kMaxElements) Refuse("SVG最多512个元素");
        if (elements_ == 1 && name != "svg") Refuse("SVG根节点无效");
        // Asked before the attributes are visited: with the reader on an attribute the answer is
        // no, and <g id="a"/> would be written as an open tag without an end.
        const bool empty = xmlTextReaderIsEmptyElement(reader_) == 1;
        out_ += '<';
        out_ += name;
        // Attribute drops the namespace declarations of the source, so the root gets the SVG one
        // here and its descendants inherit it.
        if (elements_ == 1) {
            out_ += " xmlns=\"";
            out_ += kSvgNamespace;
            out_ += '"';
        }
        int count = 0;
        while (xmlTextReaderMoveToNextAttribute(reader_) == 1) Attribute(count);
        out_ += empty ? "/>" : ">";
    }

    void Attribute(int& count) {
        const std::string_view space = View(xmlTextReaderConstNamespaceUri(reader_));
        // Declarations are skipped before counting, so they do not use up the limit of 40
        // attributes.
        if (space == kNamespaceDeclarations) return;
        const std::string_view name = View(xmlTextReaderConstLocalName(reader_));
        const AttributeRule* rule = FindAttribute(name);
        // An attribute with a prefix, such as xlink:href or xml:space, has a namespace and is
        // refused whatever its local name. An unprefixed one has none, even inside an SVG element.
        if (++count > kMaxAttributes || !space.empty() || rule == nullptr) {
            Refuse("SVG不支持属性：" + std::string(name) + "；请导出基础图形SVG");
        }
        const std::string_view value = View(xmlTextReaderConstValue(reader_));
        if (rule->numeric) CheckNumeric(value);
        if (name == "fill" || name == "stroke") CheckPaintReference(value);
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        AppendXmlEscaped(out_, value);
        out_ += '"';
    }

    xmlTextReaderPtr reader_;
    ElementStartLines start_lines_;
    // Written by NoteReaderProblem through the pointer from problem_code, and keeps the first code
    // reported.
    int problem_ = XML_ERR_OK;
    // Elements begun so far: 1 marks the root in StartElement, and 0 lets Run tell a document
    // without a root from malformed XML.
    int elements_ = 0;
    std::string out_;
};

}  // namespace

std::string Sanitize(const std::string& file) {
    // A wide encoding is told as such, before its own zero bytes could be taken for stray NULs.
    if (file.empty() || file.size() > kMaxInputBytes || IsWideXmlText(file)) Refuse("SVG须为UTF-8且不超过256KB");
    const std::string svg = WithLineFeedsOnly(file);
    if (const std::size_t nul = svg.find('\0'); nul != std::string::npos)
        Refuse("SVG第 " + std::to_string(1 + std::count(svg.begin(), svg.begin() + nul, '\n')) +
               " 行含 NUL 字节（0x00）");
    if (!IsValidUtf8(svg)) Refuse("SVG编码无效");
    // No entity substitution, no DTD loading or validation, no network: nothing outside the bytes
    // is ever read.
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(xmlReaderForMemory(
        svg.data(), static_cast<int>(svg.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES));
    if (!reader) Refuse(kXmlMessage);
    Sanitizer sanitizer(reader.get(), svg);
    xmlTextReaderSetStructuredErrorHandler(reader.get(), NoteReaderProblem, sanitizer.problem_code());
    return sanitizer.Run();
}

}  // namespace hmi_svg
