/*
 * Turns the bytes of an XML tag list into tag records, or throws with a message for the user.
 * ParseTagXml checks the size and the bytes, then gives a libxml2 streaming reader to
 * TagXmlReader, whose Run loop hands each element to Element. Parser problems arrive through the
 * NoteProblem callback in a code that Run checks after each read. Tags gather in a local vector
 * that is moved to the caller at the end, so a refused file leaves the caller's tags as they were.
 */
#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "editor/tags/tag_import.h"
#include "model/text/strict_utf8.h"
#include "model/text/xml_text_lines.h"

namespace {

constexpr const char* kFormatMessage = "XML格式错误或包含禁止的DTD/外部实体，标签未导入";
constexpr const char* kEncodingMessage = "XML字符编码无效";
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxAttributes = 32;
// The reader lists xmlns declarations among the attributes, under this namespace; Element uses it
// to pass over them.
constexpr std::string_view kNamespaceDeclarations = "http://www.w3.org/2000/xmlns/";

// These tables and the alias lists are in lower case because file text is lowered before it is
// compared.
constexpr std::array<std::string_view, 5> kTagElements = {"tag", "variable", "symbol", "item", "addresstag"};
constexpr std::array<std::string_view, 17> kDataTypes = {"bool", "bit",   "int",     "int16",  "uint",   "uint16",
                                                         "word", "dint",  "int32",   "udint",  "uint32", "dword",
                                                         "real", "float", "float32", "string", "utf8"};

using Aliases = std::initializer_list<std::string_view>;
// The order within a list is a priority: an element with both `symbol` and `address` gets its
// address from `address`.
const Aliases kNameAliases = {"name", "tagname", "symbolname"};
const Aliases kAddressAliases = {"address", "addr", "symbol", "symbolpath", "qualifiedname"};
const Aliases kTypeAliases = {"datatype", "type", "data_type"};
const Aliases kGroupAliases = {"group", "folder", "category"};
const Aliases kCommentAliases = {"comment", "description", "remark"};
const Aliases kWritableAliases = {"writable", "access"};

[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unaltered.
std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// libxml2 returns null for a string that is absent, and a string_view must not be built from a
// null pointer.
std::string_view TextView(const xmlChar* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

bool IsEncodingProblem(int code) {
    return code == XML_ERR_INVALID_CHAR || code == XML_ERR_INVALID_ENCODING || code == XML_ERR_UNKNOWN_ENCODING ||
           code == XML_ERR_UNSUPPORTED_ENCODING || code == XML_I18N_CONV_FAILED || code == XML_I18N_NO_HANDLER;
}

struct ReaderDeleter {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};

// The first error or warning of the reader decides; nothing after it is read.
void NoteProblem(void* first, xmlErrorPtr problem) {
    int& code = *static_cast<int*>(first);
    // A call without details still has to stop the import, so it is stored as an internal error
    // instead of leaving the code at OK.
    if (code == XML_ERR_OK) code = problem != nullptr ? problem->code : XML_ERR_INTERNAL_ERROR;
}

class TagXmlReader {
public:
    TagXmlReader(xmlTextReaderPtr reader, std::string_view content, std::vector<HmiImportedTag>& tags)
        : reader_(reader), start_lines_(content), tags_(tags) {}

    void Run() {
        while (true) {
            const int status = xmlTextReaderRead(reader_);
            // Checked before the status: a warning sets the code even though the read itself
            // succeeds, and an encoding problem gets its own message here.
            if (problem_ != XML_ERR_OK) Refuse(IsEncodingProblem(problem_) ? kEncodingMessage : kFormatMessage);
            if (status < 0) Refuse(kFormatMessage);
            if (status == 0) break;
            switch (xmlTextReaderNodeType(reader_)) {
            case XML_READER_TYPE_ELEMENT: Element(); break;
            // Entities are not substituted, so a reference to a declared one arrives as a node and
            // is refused. Predefined ones such as &amp; are resolved by the parser and do not get
            // here.
            case XML_READER_TYPE_DOCUMENT_TYPE:
            case XML_READER_TYPE_ENTITY_REFERENCE:
            case XML_READER_TYPE_ENTITY: Refuse(kFormatMessage);
            default: break;
            }
        }
        if (tags_.empty()) Refuse("没有标签：需Tag节点及Name、Address、DataType属性");
    }

    // libxml2 keeps this address for its callback, so the TagXmlReader must stay in place until
    // parsing has ended.
    int* problem_code() { return &problem_; }

private:
    // The reader hands out UTF-8; the limit counts UTF-16 code units as the file's own tools do.
    std::string_view Checked(std::string_view text) const {
        if (!DecodeStrictUtf8(text)) Refuse(kEncodingMessage);
        // The byte count is a cheap first test: UTF-8 text has at least as many bytes as UTF-16
        // units, so only text over the limit in bytes needs counting. A Chinese character of 3
        // bytes counts as one unit.
        if (text.size() > kMaxTagFieldUnits && Utf16Units(text) > kMaxTagFieldUnits) {
            // The parser gives 0 when it has no position, which is raised to 1 because the message
            // counts from 1.
            const int line = xmlTextReaderGetParserLineNumber(reader_);
            const int column = xmlTextReaderGetParserColumnNumber(reader_);
            Refuse(TagFieldTooLongMessage("XML", static_cast<std::size_t>(std::max(line, 1)),
                                          static_cast<std::size_t>(std::max(column, 1))));
        }
        return text;
    }

    void Element() {
        // Runs for every element, before the name filter, so start_lines_ is asked for them in
        // document order without gaps.
        const long line = start_lines_.Next(xmlGetLineNo(xmlTextReaderCurrentNode(reader_)));
        // The root has depth 0, so depths 0 to 63 pass and an element at depth 64 is refused.
        if (xmlTextReaderDepth(reader_) >= kMaxDepth) Refuse(kFormatMessage);
        const std::string name = Lowered(Checked(TextView(xmlTextReaderConstLocalName(reader_))));
        // Only this element is passed over. Run still visits its children, so tags can sit inside
        // wrapper elements of other names.
        if (std::find(kTagElements.begin(), kTagElements.end(), name) == kTagElements.end()) return;

        std::vector<std::pair<std::string, std::string>> attributes;
        while (xmlTextReaderMoveToNextAttribute(reader_) == 1) {
            if (TextView(xmlTextReaderConstNamespaceUri(reader_)) == kNamespaceDeclarations) continue;
            std::string key = Lowered(Checked(TextView(xmlTextReaderConstLocalName(reader_))));
            std::string value(Checked(TextView(xmlTextReaderConstValue(reader_))));
            // Keys are compared after lowering, so `Name` and `NAME` on one element clash here
            // although XML itself takes them as different.
            for (const auto& [seen, ignored] : attributes)
                if (seen == key) Refuse("XML标签属性重复");
            // Tested before the insertion: the 32nd attribute is taken and the 33rd refused.
            // Namespace declarations were skipped above and do not count.
            if (attributes.size() == kMaxAttributes) Refuse("XML标签属性过多");
            attributes.emplace_back(std::move(key), std::move(value));
        }
        // The loop leaves the reader on an attribute; this puts it back on the element before Run
        // reads on.
        xmlTextReaderMoveToElement(reader_);

        // Returns the first alias that is present, even if its value is empty: with name="" and
        // tagname="P1" the result is empty, and the tag is refused below.
        const auto take = [&attributes](const Aliases& aliases) -> std::string {
            for (std::string_view alias : aliases)
                for (const auto& [key, value] : attributes)
                    if (key == alias) return value;
            return {};
        };
        HmiImportedTag tag{take(kNameAliases),  take(kAddressAliases), take(kTypeAliases),
                           take(kGroupAliases), take(kCommentAliases), ParseWritableWord(take(kWritableAliases))};
        if (tag.name.empty() || tag.address.empty()) Refuse("XML标签缺少Name或Address/Symbol属性");
        // Only the comparison uses lower case; the record keeps the spelling of the file. A
        // missing type is empty, matches nothing and is refused too.
        const std::string type = Lowered(tag.data_type);
        if (std::find(kDataTypes.begin(), kDataTypes.end(), type) == kDataTypes.end())
            Refuse("XML标签的数据类型不支持: " + tag.data_type);
        // Names are compared exactly, so `Pump` and `pump` are two tags. A failed emplace returns
        // the entry already there, which supplies the line of the first use.
        if (const auto [first, added] = names_.emplace(tag.name, line); !added)
            Refuse("XML 第 " + std::to_string(line) + " 行标签名称重复: " + tag.name + "（首次在第 " +
                   std::to_string(first->second) + " 行）");
        if (tags_.size() == kMaxXmlTags) Refuse("标签最多10000个");
        tags_.push_back(std::move(tag));
    }

    xmlTextReaderPtr reader_;
    ElementStartLines start_lines_;
    std::vector<HmiImportedTag>& tags_;
    // Each name read, with the line of its element.
    std::unordered_map<std::string, long> names_;
    int problem_ = XML_ERR_OK;
};

}  // namespace

void ParseTagXml(std::string_view file, std::vector<HmiImportedTag>& tags) {
    // The upper limit also keeps the size within the int that xmlReaderForMemory takes.
    if (file.empty() || file.size() > kMaxTagFileBytes) Refuse("标签XML为空或超过16MB");
    // In 8-bit text a NUL byte is no character of the document; the wide encodings hold zero
    // bytes of their own and the parser refuses a NUL character of theirs. Their line ends are
    // left to the parser.
    const bool wide = IsWideXmlText(file);
    const std::string content = wide ? std::string(file) : WithLineFeedsOnly(file);
    if (!wide) {
        if (const std::size_t nul = content.find('\0'); nul != std::string::npos)
            Refuse("XML 第 " + std::to_string(1 + std::count(content.begin(), content.begin() + nul, '\n')) +
                   " 行含 NUL 字节（0x00），标签未导入");
    }
    // No entity substitution, no DTD loading, no network: nothing beyond the bytes is read. The
    // encoding comes from the byte-order mark or the declaration.
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(xmlReaderForMemory(
        content.data(), static_cast<int>(content.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES));
    if (!reader) Refuse(kFormatMessage);
    std::vector<HmiImportedTag> read;
    TagXmlReader tag_reader(reader.get(), content, read);
    // Installed before the first read, so that Run also learns of problems at the very start of
    // the document.
    xmlTextReaderSetStructuredErrorHandler(reader.get(), NoteProblem, tag_reader.problem_code());
    tag_reader.Run();
    tags = std::move(read);
}
