/*
 * Parses sanitised SVG text with libxml2 and copies it into a tree of SvgElement values. The copy
 * owns its strings, so the libxml2 document can be freed as soon as LoadSvgDocument returns.
 */
#include "display/svg/svg_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace hmi_svg {
namespace {

struct DocumentDeleter {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};

// Turns a null pointer into an empty string, which std::string could not be built from.
std::string Text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

SvgElement ReadElement(xmlNodePtr node) {
    SvgElement element;
    element.name = Text(node->name);
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        // The returned string is allocated by libxml2, so it is copied first and then freed here.
        xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
        element.attributes.emplace_back(Text(attribute->name), Text(value));
        xmlFree(value);
    }
    for (xmlNodePtr child = node->children; child; child = child->next) {
        // Only child elements are followed; text and comments between them are left out of the
        // tree.
        if (child->type == XML_ELEMENT_NODE) element.children.push_back(ReadElement(child));
    }
    return element;
}

}  // namespace

// The pointer refers into this element and lasts only while its attributes stay unchanged.
const std::string* SvgElement::Attribute(std::string_view key) const {
    for (const auto& [name, value] : attributes) {
        if (name == key) return &value;
    }
    return nullptr;
}

std::optional<SvgElement> LoadSvgDocument(const std::string& sanitized) {
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) return std::nullopt;
    std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xmlCtxtReadMemory(context, sanitized.data(), static_cast<int>(sanitized.size()), nullptr, "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Read before the context is freed. Freeing the context leaves the document alive, which its
    // own deleter releases on every return.
    const bool well_formed = context->wellFormed != 0;
    xmlFreeParserCtxt(context);
    if (!document || !well_formed) return std::nullopt;
    xmlNodePtr root = xmlDocGetRootElement(document.get());
    if (!root) return std::nullopt;
    return ReadElement(root);
}

}  // namespace hmi_svg
