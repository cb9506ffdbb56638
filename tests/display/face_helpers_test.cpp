/*
 * Checks four pure helpers that turn widget settings, image sizes and alarm state into colours,
 * rectangles and an attention level. No GUI context is set up, as each test passes plain values
 * and compares the result. Apart from the colour shifts, the cases sit in tables walked by a loop,
 * and non-fatal EXPECT checks let later rows run after a mismatch.
 */
#include <gtest/gtest.h>

#include "display/alarm_attention.h"
#include "display/image_fit.h"
#include "display/widget_colors.h"

namespace {

TEST(ShiftColor, MovesEachColourChannelAndKeepsAlpha) {
    // The shift is a fraction of 255 added to each channel and clamped: 0x80 is 128, and 128 +
    // 127.5 passes 255, giving 0xff.
    EXPECT_EQ(hmi::ShiftColor(0x7f808080u, 0.5f), 0x7fffffffu);
    EXPECT_EQ(hmi::ShiftColor(0x12345678u, -1.0f), 0x12000000u);
    // 0.2 of 255 is 51, or 0x33, so the zero channels rise to 0x33 while the full one stays at
    // 0xff.
    EXPECT_EQ(hmi::ShiftColor(0x80ff0000u, 0.2f), 0x80ff3333u);
    EXPECT_EQ(hmi::ShiftColor(0xff336699u, 0.0f), 0xff336699u);
}

TEST(WidgetFillColor, TransparentOwnBackgroundOrPreset) {
    HmiWidget widget;
    widget.background = 0xff010203u;
    struct Case {
        int style;
        bool transparent;
        std::uint32_t fill;
    };
    // Style 0 takes the widget's own background, and the transparent flag overrides the style.
    // Styles 19 and 25 have no fill even without the flag, and a negative style still yields an
    // opaque colour.
    const Case cases[] = {
        {0, false, 0xff010203u},  {0, true, 0x00000000u},   {5, true, 0x00000000u},   {1, false, 0xff3aa65au},
        {18, false, 0xfff4f4f4u}, {19, false, 0x00000000u}, {25, false, 0x00000000u}, {-3, false, 0xffd88416u},
    };
    for (const Case& c : cases) {
        widget.style = c.style;
        widget.background_transparent = c.transparent;
        EXPECT_EQ(hmi::WidgetFillColor(widget), c.fill) << "style " << c.style;
    }
}

TEST(FitImageRect, StretchCropAndFit) {
    struct Case {
        const char* name;
        float box_w, box_h;
        int image_w, image_h, mode;
        hmi::ImageFit fit;
    };
    // Mode 2 crops through the texture coordinates: 40x10 covering 100x100 scales by 10 to 400
    // wide, so the middle quarter shows, u 0.375 to 0.625. Modes 0 and 7 both fit whole and
    // centred: scaled by 2.5 it is 25 high, leaving 37.5 above.
    const Case cases[] = {
        {"empty box", 0, 100, 10, 10, 0, {0, 0, 0, 0, 0, 0, 1, 1}},
        {"empty image", 100, 100, 0, 10, 2, {0, 0, 0, 0, 0, 0, 1, 1}},
        {"stretch", 200, 100, 10, 40, 1, {0, 0, 200, 100, 0, 0, 1, 1}},
        {"crop a wide image", 100, 100, 40, 10, 2, {0, 0, 100, 100, 0.375f, 0, 0.625f, 1}},
        {"crop a tall image", 200, 100, 10, 10, 2, {0, 0, 200, 100, 0, 0.25f, 1, 0.75f}},
        {"fit a wide image", 100, 100, 40, 10, 0, {0, 37.5f, 100, 25, 0, 0, 1, 1}},
        {"fit a tall image", 200, 100, 10, 20, 7, {75, 0, 50, 100, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hmi::ImageFit fit = hmi::FitImageRect(c.box_w, c.box_h, c.image_w, c.image_h, c.mode);
        EXPECT_FLOAT_EQ(fit.x, c.fit.x);
        EXPECT_FLOAT_EQ(fit.y, c.fit.y);
        EXPECT_FLOAT_EQ(fit.width, c.fit.width);
        EXPECT_FLOAT_EQ(fit.height, c.fit.height);
        EXPECT_FLOAT_EQ(fit.u_min, c.fit.u_min);
        EXPECT_FLOAT_EQ(fit.v_min, c.fit.v_min);
        EXPECT_FLOAT_EQ(fit.u_max, c.fit.u_max);
        EXPECT_FLOAT_EQ(fit.v_max, c.fit.v_max);
    }
}

// Only a rule read and found alarming is an alarm; one not read yet or with lost data is not.
TEST(AlarmAttention, OnlyReadAlarmingRulesAreAlarms) {
    using hmi::AlarmAttention;
    EXPECT_EQ(hmi::AlarmAttentionOf(nullptr), AlarmAttention::AwaitingData);
    struct Case {
        bool active, data_valid, acknowledged;
        std::uint64_t raises;
        AlarmAttention attention;
    };
    // An active rule alarms even with invalid data or once acknowledged. An inactive one with
    // valid data still alarms if it was raised and not acknowledged.
    const Case cases[] = {
        {false, false, true, 0, AlarmAttention::DataLost}, {false, false, false, 2, AlarmAttention::DataLost},
        {true, false, false, 1, AlarmAttention::Alarm},    {true, true, true, 1, AlarmAttention::Alarm},
        {true, true, false, 1, AlarmAttention::Alarm},     {false, true, false, 2, AlarmAttention::Alarm},
        {false, true, false, 0, AlarmAttention::Quiet},    {false, true, true, 3, AlarmAttention::Quiet},
    };
    for (const Case& c : cases) {
        HmiAlarmState state;
        state.active = c.active;
        state.data_valid = c.data_valid;
        state.acknowledged = c.acknowledged;
        state.raise_count = c.raises;
        EXPECT_EQ(hmi::AlarmAttentionOf(&state), c.attention) << c.active << c.data_valid << c.acknowledged << c.raises;
    }
}

}  // namespace
