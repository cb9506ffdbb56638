/*
 * Feeds whole SVG documents to the sanitiser and compares either the exact rewritten text or the
 * exact refusal message. Small builders wrap a fragment in a valid root, and RefusalOf turns the
 * thrown error into a string, so accepted and refused documents go through the same comparison.
 * The tests pin the limits on size, depth and element count, the gates on names, numbers and
 * references, and that sanitised text passes through a second time unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/storage/svg_sanitize.h"

namespace {

// The attributes follow the namespace's closing quote directly, so root_attributes must begin with
// a space. The root tag adds no line break, so the line numbers in refusals depend on the breaks
// in the arguments alone.
std::string Svg(const std::string& body, const std::string& root_attributes = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + root_attributes + ">" + body + "</svg>";
}

// The refusal text, or "" when the document passes.
std::string RefusalOf(const std::string& svg) {
    try {
        hmi_svg::Sanitize(svg);
        return "";
    } catch (const std::runtime_error& error) {
        // An exception of another type passes through and fails the test instead of counting as a
        // refusal.
        return error.what();
    }
}

// All 39 allowed attributes, each once.
std::string EveryAllowedAttribute() {
    std::string every_attribute;
    for (const char* name : {"id",
                             "width",
                             "height",
                             "viewBox",
                             "preserveAspectRatio",
                             "x",
                             "y",
                             "x1",
                             "x2",
                             "y1",
                             "y2",
                             "cx",
                             "cy",
                             "r",
                             "rx",
                             "ry",
                             "fx",
                             "fy",
                             "d",
                             "points",
                             "transform",
                             "fill",
                             "fill-opacity",
                             "fill-rule",
                             "stroke",
                             "stroke-width",
                             "stroke-opacity",
                             "stroke-linecap",
                             "stroke-linejoin",
                             "stroke-miterlimit",
                             "stroke-dasharray",
                             "stroke-dashoffset",
                             "opacity",
                             "offset",
                             "stop-color",
                             "stop-opacity",
                             "gradientUnits",
                             "gradientTransform",
                             "spreadMethod"}) {
        // The leading space lets the result follow an element name directly.
        every_attribute += std::string(" ") + name + "=\"1\"";
    }
    return every_attribute;
}

}  // namespace

TEST(SvgSanitize, RewritesAcceptedDocuments) {
    // The XML declaration, the comment, the unused xlink declaration and the white space between
    // elements all vanish, while the px unit stays.
    EXPECT_EQ(hmi_svg::Sanitize("<?xml version=\"1.0\"?><!-- note --><svg xmlns=\"http://www.w3.org/2000/svg\" "
                                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10px\">\n"
                                "  <rect x=\"1\" fill=\"url(#g1)\"/>\n</svg>"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10px\"><rect x=\"1\" fill=\"url(#g1)\"/></svg>");
    // Elements are recognised by namespace, not prefix: s:rect comes out as a plain rect under a
    // default namespace.
    EXPECT_EQ(hmi_svg::Sanitize("<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:rect x=\"2\"/></s:svg>"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"2\"/></svg>");
    EXPECT_EQ(hmi_svg::Sanitize(Svg("<title>A&amp;B &lt; 'c'</title>")),
              "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>A&amp;B &lt; 'c'</title></svg>");
    EXPECT_EQ(RefusalOf(Svg("<path d=\"M0 0 L10 10\" stroke=\"#ff0000\" fill=\"none\" stroke-width=\"2px\"/>")), "");
    EXPECT_EQ(RefusalOf(Svg("<rect fill=\"URL(#a)\"/>")), "") << "a same-document reference in any letter case";
}

TEST(SvgSanitize, Refusals) {
    struct Case {
        std::string svg;
        std::string message;
    };
    std::string deep;  // with the root, 32 levels
    // Each opening tag is 3 characters, so deep.substr(0, 90) below is the first 30 of the 31
    // tags.
    for (int i = 0; i < 31; ++i) deep += "<g>";
    for (int i = 0; i < 31; ++i) deep += "</g>";
    std::string many;
    // The root counts towards the limit: these 512 groups make 513 elements and are refused, while
    // many.substr(4) drops one group and passes with 512.
    for (int i = 0; i < 512; ++i) many += "<g/>";

    const Case cases[] = {
        {"", "SVG须为UTF-8且不超过256KB"},
        {std::string("<svg>\0</svg>", 12), "SVG第 1 行含 NUL 字节（0x00）"},
        {Svg("\n<title>a\n b" + std::string(1, '\0') + "</title>"), "SVG第 3 行含 NUL 字节（0x00）"},
        {Svg("\r<title>a\r\n b" + std::string(1, '\0') + "</title>"), "SVG第 3 行含 NUL 字节（0x00）"},
        {std::string("\xFF\xFE<\0s\0v\0g\0/\0>\0", 14), "SVG须为UTF-8且不超过256KB"},
        {std::string("\xFE\xFF\0<\0s\0v\0g\0/\0>", 14), "SVG须为UTF-8且不超过256KB"},
        {std::string("<\0s\0v\0g\0/\0>\0", 12), "SVG须为UTF-8且不超过256KB"},
        {Svg("<rect/>") + std::string(262145, ' '), "SVG须为UTF-8且不超过256KB"},
        {Svg("<title>\xff</title>"), "SVG编码无效"},
        {"<svg><rect></svg>", "SVG的XML格式无效，禁止DTD和外部实体"},
        {"<!DOCTYPE svg [<!ENTITY x \"y\">]>" + Svg(""), "SVG的XML格式无效，禁止DTD和外部实体"},
        {"<?xml-stylesheet href=\"a.css\"?>" + Svg(""), "SVG禁止处理指令和DTD"},
        {Svg("<text>Hi</text>"), "SVG含不支持元素：text；文字请转路径，效果请转PNG"},
        {"<g xmlns=\"http://www.w3.org/2000/svg\"/>", "SVG根节点无效"},
        {Svg("<use xlink:href=\"#a\"/>", " xmlns:xlink=\"http://www.w3.org/1999/xlink\""),
         "SVG含不支持元素：use；文字请转路径，效果请转PNG"},
        {Svg("<rect xlink:href=\"#a\"/>", " xmlns:xlink=\"http://www.w3.org/1999/xlink\""),
         "SVG不支持属性：href；请导出基础图形SVG"},
        {Svg("<rect style=\"fill:red\"/>"), "SVG不支持属性：style；请导出基础图形SVG"},
        {Svg("<rect x=\"1\" x=\"2\"/>"), "SVG的XML格式无效，禁止DTD和外部实体"},
        {Svg("<rect width=\"1e7\"/>"), "SVG坐标数值超限"},
        {Svg("<path d=\"M 5e+6 0\"/>"), "SVG坐标数值超限"},
        {Svg("<path d=\"M - 0\"/>"), "SVG坐标数值超限"},
        {Svg("<rect x=\"0x10\"/>"), ""},
        {Svg("<rect opacity=\"Infinity\"/>"), "SVG数值无效"},
        {Svg("<path d=\"M nan 0\"/>"), "SVG数值无效"},
        {Svg("<path d=\"" + std::string(32769, '1') + "\"/>"), "SVG单条路径过长"},
        {Svg("<rect fill=\"url(other.svg#g)\"/>"), "SVG只允许内部渐变引用"},
        {Svg("<rect fill=\"url( #g)\"/>"), "SVG只允许内部渐变引用"},
        {Svg("<rect stroke=\"url(#g) red\"/>"), "SVG只允许内部渐变引用"},
        {Svg(deep), ""},
        {Svg("<g>" + deep + "</g>"), "SVG第 1 行的元素嵌套超过 32 层"},
        {Svg("\n<g>\n" + deep + "</g>"), "SVG第 3 行的元素嵌套超过 32 层"},
        {Svg("\r<g>\r" + deep + "</g>"), "SVG第 3 行的元素嵌套超过 32 层"},
        {Svg("<g>" + std::string(70000, '\n') + deep + "</g>"), "SVG第 70001 行的元素嵌套超过 32 层"},
        {Svg("<g>" + deep.substr(0, 90) + "\r\n<g\r\nid=\"x\"\r\n>" + deep.substr(90) + "</g></g>"),
         "SVG第 2 行的元素嵌套超过 32 层"},
        {Svg(many.substr(4)), ""},
        {Svg(many), "SVG最多512个元素"},
        {"<!-- only a comment -->", "SVG缺少图形根节点"},
        {Svg("<title>&a;</title>"), "SVG的XML格式无效，禁止DTD和外部实体"},
        {Svg("<x:rect xmlns:x=\"urn:x\"/>"), "SVG含不支持元素：rect；文字请转路径，效果请转PNG"},
        {Svg("<rect class=\"a\"/>"), "SVG不支持属性：class；请导出基础图形SVG"},
    };
    for (const Case& c : cases) {
        // The excerpt keeps a failure readable, as one case is over 256 KB long.
        EXPECT_EQ(RefusalOf(c.svg), c.message) << c.svg.substr(0, 120);
    }
    const std::string every_attribute = EveryAllowedAttribute();
    EXPECT_EQ(RefusalOf(Svg("<rect" + every_attribute + "/>")), "") << "all 39 allowed attributes on one element";
}

TEST(SvgSanitize, SizeGateIsInclusive) {
    const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\"><desc>";
    const std::string tail = "</desc></svg>";
    // The filler takes what the 46 bytes of head and 13 of tail leave of 256 * 1024: 262085
    // letters. One byte more would cross the limit.
    const std::string exact = head + std::string(262144 - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(exact.size(), 262144u);
    EXPECT_EQ(RefusalOf(exact), "");
}

// The renderer must never see a reference to anything outside the document, however the
// function name is written.
TEST(SvgSanitize, ReferenceGateIgnoresLetterCaseAndEscapes) {
    // In CSS, \75 is the escape for the letter u, so "\75rl(" spells "url(" and has to meet the
    // same gate. The last entry does start with a fragment, but the space inside the parentheses
    // gets it refused.
    for (const char* paint :
         {"URL(other.svg#a)", "uRl(http://a/b#c)", " url(other.svg#a)", "\\75rl(other.svg#a)", "Url(#a b)"}) {
        EXPECT_EQ(RefusalOf(Svg(std::string("<rect stroke=\"") + paint + "\"/>")), "SVG只允许内部渐变引用") << paint;
    }
    for (const char* paint : {"url(#grad1)", "URL(#grad1)", "none", "#ff0000", "red", "rgb(1,2,3)"}) {
        EXPECT_EQ(RefusalOf(Svg(std::string("<rect fill=\"") + paint + "\"/>")), "") << paint;
    }
}

TEST(SvgSanitize, RewritesEscapesCdataAndPrefixes) {
    // Values come back in double quotes, so &quot; must stay escaped while the apostrophe may
    // stand plain. The numeric reference &#62; returns as &gt;, and the CDATA section becomes
    // ordinary escaped text.
    EXPECT_EQ(hmi_svg::Sanitize("<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" viewBox='0 0 10 10'>\n"
                                "  <svg:rect id=\"a&amp;b&lt;&#62;&quot;'\" width=\"1\"/>\n"
                                "  <title>A &amp; B <![CDATA[<c>]]></title>\n</svg:svg>"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
              "<rect id=\"a&amp;b&lt;&gt;&quot;'\" width=\"1\"/><title>A &amp; B &lt;c&gt;</title></svg>");
}

TEST(SvgSanitize, ForeignFortiethAttributeIsRefusedByName) {
    const std::string every_attribute = EveryAllowedAttribute();
    // The local name x is on the allowed list, but a:x belongs to a foreign namespace and must be
    // refused all the same. It is no duplicate of the plain x, because the namespaces differ.
    EXPECT_EQ(RefusalOf(Svg("<rect" + every_attribute + " a:x=\"1\"/>", " xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"")),
              "SVG不支持属性：x；请导出基础图形SVG");
}

// Sanitising what the sanitiser wrote gives the same text: white-space character references
// included, which a reader would otherwise turn into spaces or line feeds. Over the forms below
// and every seed of the sanitiser's fuzz target.
TEST(SvgSanitize, SanitisedOutputPassesAgainUnchanged) {
    // An XML reader turns a literal tab or line feed in an attribute into a space, and a literal
    // CR in text into a line feed. Such characters survive a second pass only if the first one
    // writes them as references.
    std::vector<std::pair<std::string, std::string>> documents = {
        {"tab in an id", Svg("<rect id=\"a&#9;b\"/>")},
        {"line ends in a paint", Svg("<rect fill=\"red&#10;\" stroke=\"&#13;blue\"/>")},
        {"line ends in text", Svg("<title>a&#13;b&#13;&#10;c\td</title>")},
        {"plain line ends in a value", Svg("<polyline points=\"1 2\n3\r\n4\"/>")},
    };
    const std::filesystem::path seeds = std::filesystem::path(RIDIDOD_SOURCE_DIR) / "fuzz/corpus/svg_sanitizer";
    // Each seed must be a document the sanitiser accepts, because a refusal throws out of the loop
    // below and fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        documents.emplace_back(entry.path().filename().string(), bytes.str());
    }
    // Four documents are written above, so a larger count proves that the folder supplied at least
    // one.
    ASSERT_GT(documents.size(), 4u) << "fuzz seeds missing under " << seeds;
    for (const auto& [name, document] : documents) {
        SCOPED_TRACE(name);
        const std::string once = hmi_svg::Sanitize(document);
        EXPECT_EQ(hmi_svg::Sanitize(once), once);
    }
    // The loop would also hold if the tab became a space in the first pass, so this pins the
    // written form itself.
    EXPECT_EQ(hmi_svg::Sanitize(Svg("<rect id=\"a&#9;b\"/>")),
              "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"a&#9;b\"/></svg>");
}
