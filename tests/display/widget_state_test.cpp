/*
 * Checks the decisions taken before a widget is drawn: whether its display and interaction
 * conditions hold for the live tag value, which state colours a value selects, and which text is
 * shown in the runtime language. The condition tests read tags through a host built on a model,
 * the text tests read the model directly, and the colour tests need just a widget, a value and its
 * valid flag. A recurring rule is that input which cannot be judged has a defined result of its
 * own: not met, unknown colours, or the fallback text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/display_test_host.h"
#include "display/runtime_display.h"
#include "display/widget_state.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

HmiTag NumberTag(int id, double value, bool valid = true) {
    HmiTag tag;
    tag.id = id;
    tag.value = value;
    tag.valid = valid;
    return tag;
}

HmiWidget WithDisplayCondition(int tag_id, int op, double value, bool invert) {
    HmiWidget widget;
    widget.display_condition_enabled = true;
    widget.display_condition_tag_id = tag_id;
    widget.display_condition_operator = op;
    widget.display_condition_value = value;
    widget.display_condition_invert = invert;
    return widget;
}

TEST(WidgetConditions, DecideOnTheLiveTagValue) {
    auto model = MakeModel();
    TestDisplayHost host(*model);
    // Has an ordinary numeric value and is valid, so the string type is what sets this tag apart.
    HmiTag text = NumberTag(5, 1.0);
    text.value_type = kHmiValueString;
    // Tag 1 is off 0.1 by 1e-10, enough to tell exact comparison from one with a tolerance.
    model->tags = {NumberTag(1, 0.1000000001),
                   NumberTag(2, kNaN),
                   NumberTag(3, 7.0, false),
                   NumberTag(4, -2.0),
                   text,
                   NumberTag(6, std::numeric_limits<double>::infinity())};
    struct Case {
        const char* name;
        int tag;
        int op;
        double value;
        bool invert;
        bool met;
    };
    // Inverting swaps the result of a comparison that could be made; it does not turn an
    // impossible one into met. Operator 5 and the missing tag 99 therefore give false with
    // inversion on. NaN != 0 is true in C++, so the plain NaN case also needs a refusal apart from
    // the comparison.
    const Case cases[] = {
        {"non-zero", 4, kHmiConditionNonZero, 0, false, true},
        {"non-zero inverted", 4, kHmiConditionNonZero, 0, true, false},
        {"equal is exact", 1, kHmiConditionEqual, 0.1, false, false},
        {"not equal is exact", 1, kHmiConditionNotEqual, 0.1, false, true},
        {"greater or equal", 4, kHmiConditionGreaterEqual, -2, false, true},
        {"less or equal", 4, kHmiConditionLessEqual, -3, false, false},
        {"unknown operator", 4, 5, 0, false, false},
        {"unknown operator inverted", 4, 5, 0, true, false},
        {"NaN value", 2, kHmiConditionNonZero, 0, false, false},
        {"NaN value inverted", 2, kHmiConditionNonZero, 0, true, false},
        {"infinite value inverted", 6, kHmiConditionNonZero, 0, true, false},
        {"invalid value inverted", 3, kHmiConditionNonZero, 0, true, false},
        {"string tag inverted", 5, kHmiConditionNonZero, 0, true, false},
        {"missing tag inverted", 99, kHmiConditionNonZero, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HmiWidget widget = WithDisplayCondition(c.tag, c.op, c.value, c.invert);
        EXPECT_EQ(hmi::DisplayConditionMet(host, widget), c.met);
        // The same settings go into the interaction condition, so both functions must give the
        // same answer in each case.
        widget.interaction_condition_enabled = true;
        widget.interaction_condition_tag_id = c.tag;
        widget.interaction_condition_operator = c.op;
        widget.interaction_condition_value = c.value;
        widget.interaction_condition_invert = c.invert;
        EXPECT_EQ(hmi::InteractionAllowed(host, widget), c.met);
    }
    // Conditions that are off hold, whatever they name.
    HmiWidget plain = WithDisplayCondition(2, kHmiConditionNonZero, 0, false);
    plain.display_condition_enabled = false;
    EXPECT_TRUE(hmi::DisplayConditionMet(host, plain));
    EXPECT_TRUE(hmi::InteractionAllowed(host, plain));
}

TEST(EvaluateStateColors, ValuesSelectStatesOrTheUnknownColours) {
    HmiWidget widget;
    widget.vector_state_color = true;
    widget.state_mode = 1;
    widget.state_count = 4;
    for (int i = 0; i < kHmiStateSlots; ++i) {
        // Each slot gets its own pair, for example 0xff000002 and 0xff000102 for slot 2, so a
        // wrong slot or a swap of foreground and background shows up.
        widget.state_foregrounds[static_cast<std::size_t>(i)] = 0xff000000u + static_cast<std::uint32_t>(i);
        widget.state_backgrounds[static_cast<std::size_t>(i)] = 0xff000100u + static_cast<std::uint32_t>(i);
    }
    for (int value = 0; value < 4; ++value) {
        const hmi::StateColors colors = hmi::EvaluateStateColors(widget, value, true);
        EXPECT_EQ(colors.index, value);
        EXPECT_EQ(colors.foreground, 0xff000000u + static_cast<std::uint32_t>(value));
        EXPECT_EQ(colors.background, 0xff000100u + static_cast<std::uint32_t>(value));
        EXPECT_FALSE(colors.unknown);
    }
    // In mode 1 the value is the index itself: 3.5 is not rounded, -1 lies below the range, and 4
    // is the first index past the 4 states in use.
    for (double value : {3.5, -1.0, 4.0, kNaN}) {
        const hmi::StateColors colors = hmi::EvaluateStateColors(widget, value, true);
        EXPECT_TRUE(colors.unknown) << value;
        EXPECT_EQ(colors.index, -1);
        EXPECT_EQ(colors.foreground, hmi::kUnknownStateForeground);
        EXPECT_EQ(colors.background, hmi::kUnknownStateBackground);
    }
    EXPECT_TRUE(hmi::EvaluateStateColors(widget, 1, false).unknown);
    // A count above the number of slots is limited to the slots: 15 is still a state, 16 is not,
    // though it is below 40.
    widget.state_count = 40;
    EXPECT_EQ(hmi::EvaluateStateColors(widget, 15, true).index, 15);
    EXPECT_TRUE(hmi::EvaluateStateColors(widget, 16, true).unknown);

    // Mode 0 knows two states: zero selects 0, and a non-zero value selects 1, negative ones
    // included.
    widget.state_mode = 0;
    EXPECT_EQ(hmi::EvaluateStateColors(widget, -2, true).index, 1);
    EXPECT_EQ(hmi::EvaluateStateColors(widget, 0, true).index, 0);

    // With state colours off the value plays no part, so even an invalid NaN gives the widget's
    // own colours. The index is -1 as in the unknown case, so the unknown flag must be read to
    // tell the two apart.
    widget.vector_state_color = false;
    const hmi::StateColors own = hmi::EvaluateStateColors(widget, kNaN, false);
    EXPECT_EQ(own.foreground, widget.foreground);
    EXPECT_EQ(own.background, widget.background);
    EXPECT_EQ(own.index, -1);
    EXPECT_FALSE(own.unknown);
}

TEST(ResolveText, TakesTheFirstEntryInTheRuntimeLanguageOrTheFallback) {
    auto model = MakeModel();
    // Id 7 appears twice and the earlier entry must win. Id 8 has no English text, which must
    // count as missing and lead to the fallback instead of an empty label.
    model->localized_texts = {{7, "start", "启动", "Start"}, {8, "stop", "停止", ""}, {7, "again", "再次", "Again"}};
    HmiWidget widget;
    widget.text = "own text";
    widget.text_resource_id = 8;
    model->runtime_language = 1;
    EXPECT_EQ(hmi::WidgetText(*model, widget), "own text");
    EXPECT_EQ(hmi::ResolveText(*model, 7, "fallback"), "Start");
    model->runtime_language = 0;
    EXPECT_EQ(hmi::WidgetText(*model, widget), "停止");
    EXPECT_EQ(hmi::ResolveText(*model, 7, "fallback"), "启动");
    // Zero, negative and unlisted ids are handled alike: they give the fallback.
    EXPECT_EQ(hmi::ResolveText(*model, 0, "fallback"), "fallback");
    EXPECT_EQ(hmi::ResolveText(*model, -7, "fallback"), "fallback");
    EXPECT_EQ(hmi::ResolveText(*model, 9, "fallback"), "fallback");
}

}  // namespace
