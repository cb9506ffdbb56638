/*
 * Checks hmi_svg::ConvertEditable from both sides: which SVG texts become native shapes, and the
 * reason given for refusing the rest. Small builders put together whole documents, several of them
 * on a limit or one step past it. Refusals go through Reason, which catches the exception and
 * strips the fixed wording around the reason. Conversions are read from the returned artwork,
 * whose shapes hold a box in document units and path points in percent of that box.
 */
#include "display/svg/svg_shapes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// One size serves as width and height and there is no viewBox, so coordinates in the body are
// document units, from 0 to 100 by default.
std::string Svg(const std::string& body, const std::string& size = "100") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size + "\">" + body +
           "</svg>";
}

// Gives "converted" when nothing is thrown, the bare reason when the message has the expected
// frame, and the whole message behind "unwrapped: " when it has not.
std::string Reason(const std::string& svg) {
    try {
        hmi_svg::ConvertEditable(svg);
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        const std::string head = "SVG不能转为原生对象：";
        const std::string tail = "；原文件不变，可继续作为SVG图片使用";
        // The length is tested before the tail is compared, as text.size() - tail.size() would
        // wrap round on a shorter message.
        if (text.rfind(head, 0) != 0 || text.size() < head.size() + tail.size() ||
            text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
            return "unwrapped: " + text;
        }
        return text.substr(head.size(), text.size() - head.size() - tail.size());
    }
    return "converted";
}

std::string Repeated(const std::string& item, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += item;
    return out;
}

std::string Dashes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += i ? " 2" : "2";
    return out;
}

// Small squares in a row of rows, each its own sub-path.
std::string Squares(int count, bool open) {
    std::string d;
    for (int i = 0; i < count; ++i) {
        // Sixteen squares to a row, 6 units apart and 3 wide, so neighbours never touch. Square 17
        // starts at 8,8, and a full row ends at 2 + 15 * 6 + 3 = 95.
        const int x = 2 + (i % 16) * 6;
        const int y = 2 + (i / 16) * 6;
        d += "M" + std::to_string(x) + " " + std::to_string(y) + "h3v3" + (open ? "" : "h-3z");
    }
    return d;
}

std::string Polyline(int points) {
    std::string list;
    // A zigzag that moves down 0.5 a point: 130 points end at y 1 + 129 * 0.5 = 65.5, still inside
    // a 100 unit document.
    for (int i = 0; i < points; ++i) list += std::to_string(i % 2 ? 10 : 20) + "," + std::to_string(1 + i * 0.5) + " ";
    return "<polyline fill=\"none\" stroke=\"black\" stroke-width=\"0.5\" points=\"" + list + "\"/>";
}

struct ReasonCase {
    const char* what;
    std::string svg;
    std::string reason;
};

TEST(SvgShapes, RefusesWhatNativeShapesCannotReproduce) {
    // Runs clockwise on screen, as y points down. An inner ring M40 40H60V60H40Z runs the same
    // way, so its inside has winding 2 and is filled under nonzero; the reversed M40 40V60H60V40Z
    // gives 1 - 1 = 0.
    const std::string square = "M20 20H80V80H20Z";
    // The expected text tells which rule refused, so a document has to stay within the rules that
    // could answer first. The curve with controls at y -10 only rises to 0.25 * 50 + 0.75 * -10 =
    // 5: its controls leave the document, the curve does not. The stroke 129 wide lies at y 500 of
    // 1000, so its width is at fault and not its place.
    const ReasonCase cases[] = {
        {"malformed transform", Svg("<rect width=\"5\" height=\"5\" transform=\"rotate(1 2)\"/>"), "图形解析失败"},
        {"document too large", Svg("<rect width=\"5\" height=\"5\"/>", "5000"), "视口尺寸无效或超过4096"},
        {"no size at all", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>",
         "视口尺寸无效或超过4096"},
        {"only definitions", Svg("<defs><rect width=\"5\" height=\"5\"/></defs>"), "没有可编辑图形"},
        {"group opacity", Svg("<g opacity=\"0.5\"><rect width=\"5\" height=\"5\"/></g>"),
         "组透明度需保留SVG整体合成，不可拆成独立对象"},
        {"gradient outside defs", Svg("<linearGradient id=\"g\"/>"), "含非基础图形元素"},
        {"nested svg", Svg("<svg width=\"5\" height=\"5\"/>"), "嵌套SVG视口需保留裁切语义"},
        {"path syntax", Svg("<path d=\"M10 10 L\"/>"), "路径语法无效"},
        {"path without move", Svg("<path d=\"L10 10\"/>"), "路径语法无效"},
        {"empty rectangle", Svg("<rect width=\"0\" height=\"5\"/>"), "存在隐藏或空几何"},
        {"gradient fill",
         Svg("<defs><linearGradient id=\"g\"/></defs><rect width=\"5\" height=\"5\" fill=\"url(#g)\"/>"),
         "渐变或引用色不可转换为纯色控件"},
        {"dashed fill", Svg("<rect width=\"5\" height=\"5\" stroke=\"red\" stroke-dasharray=\"1\"/>"),
         "填充或无描边的虚线需保留SVG整体渲染"},
        {"dashes without stroke", Svg("<line x2=\"5\" stroke-dasharray=\"1\"/>"),
         "填充或无描边的虚线需保留SVG整体渲染"},
        {"opacity on fill and stroke",
         Svg("<rect x=\"5\" y=\"5\" width=\"5\" height=\"5\" stroke=\"red\" opacity=\"0.5\"/>"),
         "填充和描边的整体透明度需保留SVG合成"},
        {"round cap", Svg("<line x2=\"5\" stroke=\"red\" stroke-linecap=\"round\"/>"),
         "圆头或特殊连接描边尚不能原样转换"},
        {"bevel join", Svg("<line x2=\"5\" stroke=\"red\" stroke-linejoin=\"bevel\"/>"),
         "圆头或特殊连接描边尚不能原样转换"},
        {"miter limit", Svg("<line x2=\"5\" stroke=\"red\" stroke-miterlimit=\"5\"/>"),
         "自定义尖角截断参数尚不能原样转换"},
        {"outside the document", Svg("<rect x=\"-1\" width=\"5\" height=\"5\"/>"), "描边或图形需要视口裁切"},
        {"stroke over the edge", Svg("<line y1=\"1\" x2=\"5\" y2=\"1\" stroke=\"red\" stroke-width=\"4\"/>"),
         "描边或图形需要视口裁切"},
        {"non-uniform stroke",
         Svg("<line x1=\"10\" y1=\"10\" x2=\"20\" y2=\"10\" stroke=\"red\" transform=\"scale(2 1)\"/>"),
         "非等比或斜切的描边"},
        {"skewed stroke", Svg("<line x1=\"10\" y1=\"10\" x2=\"20\" y2=\"10\" stroke=\"red\" transform=\"skewX(30)\"/>"),
         "非等比或斜切的描边"},
        {"stroke too wide",
         Svg("<line x1=\"300\" y1=\"500\" x2=\"700\" y2=\"500\" stroke=\"red\" stroke-width=\"129\"/>", "1000"),
         "描边宽度超限"},
        {"130 points", Svg(Polyline(130)), "单路径超过128节点"},
        {"closed two points", Svg("<path d=\"M10 10 L20 20 Z\"/>"), "退化路径"},
        {"129 sub-paths",
         Svg("<path fill=\"none\" stroke=\"red\" stroke-width=\"0.5\" d=\"" + Squares(129, true) + "\"/>"),
         "单元素超过128条子路径"},
        {"open compound fill", Svg("<path d=\"M10 10H20V20ZM30 30H40V40\"/>"), "复合开放路径的隐式填充需保留SVG"},
        {"compound control point outside", Svg("<path d=\"M10 50C10 -10 90 -10 90 50L50 90ZM40 60H50V70Z\"/>"),
         "复合路径控制点超出视口"},
        {"overlapping squares", Svg("<path d=\"M10 10H50V50H10ZM30 30H70V70H30Z\"/>"), "相交或相切的复合填充需保留SVG"},
        {"touching squares", Svg("<path d=\"M10 10H50V50H10ZM50 10H90V50H50Z\"/>"), "相交或相切的复合填充需保留SVG"},
        {"stroked donut", Svg("<path stroke=\"red\" d=\"" + square + "M40 40V60H60V40Z\"/>"),
         "带描边的复合孔洞暂需保留SVG"},
        {"box nests, ring does not", Svg("<path d=\"M10 10H90L10 90ZM60 60V70H70V60Z\"/>"),
         "嵌套轮廓相交、相切或未真正包含"},
        {"same winding, nonzero", Svg("<path d=\"" + square + "M40 40H60V60H40Z\"/>"),
         "同向非零填充内部环不是孔洞，需保留SVG"},
        {"nine holes", Svg("<path fill-rule=\"evenodd\" d=\"M1 1H99V99H1Z" + Squares(9, false) + "\"/>"),
         "超过8个孔洞"},
        {"open fill", Svg("<polyline points=\"10,10 20,10 20,20\"/>"), "开放路径隐式填充"},
        {"control points out of the document", Svg("<path d=\"M10 50C10 -10 90 -10 90 50L50 90Z\"/>"),
         "图形超出SVG视口或需要裁切"},
        {"bow tie", Svg("<path d=\"M10 10L90 90H10L90 10Z\"/>"), "自交填充或无效路径"},
        {"hairpin", Svg("<polyline fill=\"none\" stroke=\"red\" points=\"10,10 90,10 10,12\"/>"),
         "过尖或反向描边连接需保留SVG"},
        {"hairline in a large box",
         Svg("<rect x=\"48\" y=\"48\" width=\"4000\" height=\"4000\" fill=\"none\" stroke=\"red\" "
             "stroke-width=\"0.1\"/>",
             "4096"),
         "原生描边精度范围不足"},
        {"dash too short",
         Svg("<line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\" fill=\"none\" stroke=\"red\" stroke-dasharray=\"0.0005 "
             "5\"/>"),
         "虚线段长度无效"},
        {"17 dashes",
         Svg("<line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\" fill=\"none\" stroke=\"red\" stroke-dasharray=\"" +
             Dashes(17) + "\"/>"),
         "虚线段数量超过16"},
        {"dash offset too far",
         Svg("<line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\" fill=\"none\" stroke=\"red\" stroke-dasharray=\"2\" "
             "stroke-dashoffset=\"100000\"/>"),
         "虚线偏移量无效"},
        {"129 shapes", Svg(Repeated("<rect x=\"10\" y=\"10\" width=\"5\" height=\"5\"/>", 129)), "超过128个原生对象"},
    };
    for (const auto& c : cases) EXPECT_EQ(Reason(c.svg), c.reason) << c.what;
}

TEST(SvgShapes, PassesTheSanitisersRefusalUnwrapped) {
    // This message comes without the prefix and suffix, so Reason returns it whole. Wrapping it in
    // them would fail here.
    EXPECT_EQ(Reason(Svg("<text/>")), "unwrapped: SVG含不支持元素：text；文字请转路径，效果请转PNG");
}

TEST(SvgShapes, FilledRectangleBecomesOneShapeInItsGrownBox) {
    const auto artwork =
        hmi_svg::ConvertEditable(Svg("<rect id=\"r\" x=\"10\" y=\"20\" width=\"30\" height=\"40\" fill=\"#102030\"/>"));
    EXPECT_EQ(artwork.width, 100.0f);
    ASSERT_EQ(artwork.shapes.size(), 1u);
    const auto& shape = artwork.shapes[0];
    EXPECT_EQ(shape.name, "r");
    EXPECT_TRUE(shape.fill);
    // The box is the rectangle grown by 1 unit on each side: 10 - 1 = 9 and 20 - 1 = 19, 30 + 2 =
    // 32 and 40 + 2 = 42.
    EXPECT_EQ(shape.x, 9.0f);
    EXPECT_EQ(shape.y, 19.0f);
    EXPECT_EQ(shape.width, 32.0f);
    EXPECT_EQ(shape.height, 42.0f);
    EXPECT_EQ(shape.stroke_width, 1.0f);
    EXPECT_EQ(shape.stroke_color, 0u);
    EXPECT_EQ(shape.fill_color, 0xFF302010u);
    ASSERT_EQ(shape.path.points.size(), 4u);
    EXPECT_TRUE(shape.path.closed);
    // Points are percentages of the grown box. The left edge lies 1 unit into a width of 32, or
    // 3.125; the bottom edge lies 41 units into a height of 42, about 97.62.
    EXPECT_NEAR(shape.path.points[0].x, 100.0 / 32, 1e-4);
    EXPECT_NEAR(shape.path.points[2].y, 4100.0 / 42, 1e-4);
}

TEST(SvgShapes, CurvesAndRepeatedStartPointsGiveTheExpectedPoints) {
    const auto circle = hmi_svg::ConvertEditable(Svg("<circle cx=\"50\" cy=\"50\" r=\"20\"/>"));
    ASSERT_EQ(circle.shapes.size(), 1u);
    const auto& ring = circle.shapes[0].path;
    EXPECT_EQ(ring.points.size(), 4u);
    EXPECT_TRUE(ring.closed);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(ring.IsSegmentCurved(i)) << i;

    // The second path returns to 10,10 itself before z. That repeated start must be dropped, or
    // the triangle would have a fourth point.
    for (const char* d : {"M10 10L60 10L30 50Z", "M10 10L60 10L30 50L10 10Z"}) {
        const auto triangle = hmi_svg::ConvertEditable(Svg(std::string("<path d=\"") + d + "\"/>"));
        ASSERT_EQ(triangle.shapes.size(), 1u) << d;
        EXPECT_EQ(triangle.shapes[0].path.points.size(), 3u) << d;
    }
    // Arcs and quadratic curves arrive as cubic segments.
    const auto mixed = hmi_svg::ConvertEditable(Svg("<path d=\"M20 50A30 30 0 0 1 80 50Q50 90 20 50z\"/>"));
    ASSERT_EQ(mixed.shapes.size(), 1u);
    // The half circle, radius 30 over a chord of 60, takes two segments and the quadratic the
    // third, whose end on the start point is not stored again.
    EXPECT_EQ(mixed.shapes[0].path.points.size(), 3u);
}

TEST(SvgShapes, CompoundFillsBecomeRingsWithHoles) {
    const std::string outer = "M20 20H80V80H20Z";
    const std::string reversed_hole = "M40 40V60H60V40Z";
    const std::string same_hole = "M40 40H60V60H40Z";
    const auto donut = hmi_svg::ConvertEditable(Svg("<path d=\"" + outer + reversed_hole + "\"/>"));
    ASSERT_EQ(donut.shapes.size(), 1u);
    EXPECT_EQ(donut.shapes[0].path.holes.size(), 1u);

    // Even-odd counts crossings and ignores direction, so this ring is a hole although it runs the
    // same way as the outer one; under nonzero it is refused.
    const auto even_odd =
        hmi_svg::ConvertEditable(Svg("<path fill-rule=\"evenodd\" d=\"" + outer + same_hole + "\"/>"));
    ASSERT_EQ(even_odd.shapes.size(), 1u);
    EXPECT_EQ(even_odd.shapes[0].path.holes.size(), 1u);

    const auto apart = hmi_svg::ConvertEditable(Svg("<path d=\"M10 10H40V40H10ZM60 60H90V90H60Z\"/>"));
    EXPECT_EQ(apart.shapes.size(), 2u);

    // Squares at depths 1, 2 and 3: odd depths are filled, so the middle one is the outer one's
    // hole and the innermost is a shape of its own, listed second.
    const auto island = hmi_svg::ConvertEditable(
        Svg("<path fill-rule=\"evenodd\" d=\"M10 10H90V90H10ZM30 30H70V70H30ZM45 45H55V55H45Z\"/>"));
    ASSERT_EQ(island.shapes.size(), 2u);
    EXPECT_EQ(island.shapes[0].path.holes.size(), 1u);
    EXPECT_TRUE(island.shapes[1].path.holes.empty());
    EXPECT_NEAR(island.shapes[1].x, 44.0f, 1e-4);
}

TEST(SvgShapes, StrokesWithinTheirLimitsConvert) {
    const auto corner = hmi_svg::ConvertEditable(
        Svg("<polyline fill=\"none\" stroke=\"#ff0000\" stroke-width=\"2\" points=\"10,10 90,10 90,90\"/>"));
    ASSERT_EQ(corner.shapes.size(), 1u);
    const auto& shape = corner.shapes[0];
    EXPECT_FALSE(shape.fill);
    EXPECT_FALSE(shape.path.closed);
    EXPECT_EQ(shape.stroke_color, 0xFF0000FFu);
    // Box grown by 5 x 2 on each side: 100 x 100, the stroke 2 percent of it.
    EXPECT_FLOAT_EQ(shape.width, 100.0f);
    EXPECT_FLOAT_EQ(shape.stroke_width, 2.0f);

    const auto large = hmi_svg::ConvertEditable(
        Svg("<rect x=\"48\" y=\"48\" width=\"4000\" height=\"4000\" fill=\"none\" stroke=\"red\" stroke-width=\"1\"/>",
            "4096"));
    // The box is 4000 + 2 * 5 * 1 = 4010 wide, so the stroke is about 0.025 percent of it. At
    // width 0.1 the share is about 0.0025, which the refusal table rejects.
    EXPECT_NEAR(large.shapes.at(0).stroke_width, 100.0 / 4010, 1e-5);

    const auto dashed = hmi_svg::ConvertEditable(
        Svg("<line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\" fill=\"none\" stroke=\"red\" stroke-dasharray=\"" +
            Dashes(16) + "\"/>"));
    EXPECT_EQ(dashed.shapes.at(0).dash.size(), 16u);
}

TEST(SvgShapes, ReadsEveryColourFormAndKeepsTheInheritedPaintForAnInvalidOne) {
    // packed holds alpha, blue, green and red from the top byte down, so #abc, short for AABBCC,
    // gives FFCCBBAA. The 0.5 in rgba() is 127.5, rounded up to 0x80. The ten-digit value and the
    // unknown name are invalid and leave the group's red in place.
    const struct {
        const char* fill;
        std::uint32_t packed;
    } cases[] = {
        {"#abc", 0xFFCCBBAAu},
        {"#11223380", 0x80332211u},
        {"rgb(255, 0, 10)", 0xFF0A00FFu},
        {"rgba(0,0,255,0.5)", 0x80FF0000u},
        {"hsl(120, 100%, 50%)", 0xFF00FF00u},
        {"teal", 0xFF808000u},
        {"currentColor", 0xFF000000u},
        {"#0123456789", 0xFF0000FFu},
        {"notacolour", 0xFF0000FFu},
    };
    for (const auto& c : cases) {
        const auto artwork = hmi_svg::ConvertEditable(
            Svg(std::string("<g fill=\"red\"><rect x=\"5\" y=\"5\" width=\"5\" height=\"5\" fill=\"") + c.fill +
                "\"/></g>"));
        EXPECT_EQ(artwork.shapes.at(0).fill_color, c.packed) << c.fill;
    }
}

TEST(SvgShapes, OpacityOfASinglePaintGoesIntoItsColour) {
    const auto faded =
        hmi_svg::ConvertEditable(Svg("<rect x=\"5\" y=\"5\" width=\"5\" height=\"5\" opacity=\"0.5\"/>"));
    // Here 0.5 of 255, or 127.5, ends as 0x7F, while the same 0.5 inside rgba() ends as 0x80; the
    // two expectations must not be made alike.
    EXPECT_EQ(faded.shapes.at(0).fill_color, 0x7F000000u);
}

TEST(SvgShapes, ToleratesATenthOfTheToleranceAtTheEdge) {
    // The cut-off lies between 0.0005 and 0.002 units past the edge, so a slip of rounding size
    // does not refuse a drawing.
    EXPECT_EQ(Reason(Svg("<rect x=\"-0.0005\" width=\"5\" height=\"5\"/>")), "converted");
    EXPECT_EQ(Reason(Svg("<rect x=\"-0.002\" width=\"5\" height=\"5\"/>")), "描边或图形需要视口裁切");
}

TEST(SvgShapes, ConvertsExactly128Shapes) {
    // The rectangles coincide, yet each one counts: equal elements are neither merged nor dropped.
    const auto artwork =
        hmi_svg::ConvertEditable(Svg(Repeated("<rect x=\"10\" y=\"10\" width=\"5\" height=\"5\"/>", 128)));
    EXPECT_EQ(artwork.shapes.size(), 128u);
}

TEST(SvgShapes, MapsTheViewBoxAndTransformsIntoDocumentUnits) {
    const auto artwork = hmi_svg::ConvertEditable(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 24 24\">"
        "<g transform=\"translate(2 2)\"><rect x=\"2\" y=\"2\" width=\"8\" height=\"8\"/></g></svg>");
    ASSERT_EQ(artwork.shapes.size(), 1u);
    EXPECT_EQ(artwork.width, 48.0f);
    // The left edge is at 2 + 2 = 4 view units, times 48 / 24 = 2, so 8. The growth of 1 comes
    // after scaling: x is 7 and the width 8 * 2 + 2 = 18. Growing first would give 6 and 20.
    EXPECT_FLOAT_EQ(artwork.shapes[0].x, 7.0f);
    EXPECT_FLOAT_EQ(artwork.shapes[0].width, 18.0f);
}

}  // namespace
