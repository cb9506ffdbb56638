#pragma once

#include <cstdint>
#include <string>

#include "model/records/custom_path.h"
#include "model/records/widget_states.h"

struct HmiWidget;

// The vector look a visual master carries; each member mirrors one widget field.
struct HmiMasterAppearance {
    int symbol = 0;
    float angle = 0.0f;
    float stroke = 2.0f;
    bool fill = false;
    bool aspect = true;
    bool flip_x = false;
    bool flip_y = false;
    bool state_color = false;
    bool follow_theme = true;
    std::uint32_t foreground = 0xffffffffu;
    std::uint32_t background = 0xff17283du;
    int state_mode = 0;
    int state_count = 2;
    HmiStateTexts state_texts = DefaultStateTexts();
    HmiStateColors state_foregrounds = DefaultStateForegrounds();
    HmiStateColors state_backgrounds = DefaultStateBackgrounds();
    int animation_mode = 0;
    int animation_period_ms = 1000;
    bool animation_reverse = false;
    bool animation_always = false;
    HmiCustomPath path;

    bool IsValid() const;

    bool operator==(const HmiMasterAppearance&) const = default;
};

struct HmiVisualMaster {
    int id = 1;
    std::string name;
    HmiMasterAppearance appearance;

    bool operator==(const HmiVisualMaster&) const = default;
};

// 1..120 bytes, at least one byte other than blank, tab, CR and LF, and no byte below 32.
bool IsValidMasterName(const std::string& name);

// A default appearance with every member taken from the widget's matching field.
HmiMasterAppearance ExtractAppearance(const HmiWidget& widget);
