/*
 * Gathers the characters a project can show, so the text atlas can be asked for them ahead of
 * drawing. CollectProjectTextUsage walks the widgets and passes each text with its pixel size to
 * Add, which decodes it and marks its characters in the set of the matching size bucket. WantIn
 * later turns each set into a list for the atlas. Since characters are only marked, repeated texts
 * cost no extra entries.
 */
#include "window/project_text_usage.h"

#include <algorithm>

#include "model/project/project_model.h"
#include "window/text_atlas.h"
#include "window/text_decoding.h"

namespace {

constexpr float kSmallestWidgetText = 5.0f;
constexpr float kLargestWidgetText = 200.0f;
constexpr float kAlarmButtonText = 16.0f;
// What a value widget shows besides its texts: numbers, signs and the placeholders.
constexpr std::string_view kValueCharacters = "0123456789.-+:/ %---未绑定文本";
constexpr std::string_view kAlarmHeaders = "报警时间地址内容次数状态记录 / 确认";

// Limits a widget's font size to 5 to 200 pixels: 2 becomes 5 and 500 becomes 200.
float WidgetTextPixels(float font_size) { return std::clamp(font_size, kSmallestWidgetText, kLargestWidgetText); }

// Id 0 stands for no text. Of entries sharing an id the first is taken, and an unknown id gives
// null, which AddResource skips.
const HmiLocalizedText* FindLocalizedText(const HmiProjectModel& project, int id) {
    if (id == 0) return nullptr;
    for (const HmiLocalizedText& text : project.localized_texts)
        if (text.id == id) return &text;
    return nullptr;
}

// Language 1 takes the English text, every other value the Chinese one. Only that one is added, so
// a change of language needs a new collection.
void AddResource(TextUsage& usage, const HmiProjectModel& project, int id, float pixels) {
    if (const HmiLocalizedText* text = FindLocalizedText(project, id))
        usage.Add(project.runtime_language == 1 ? text->english : text->chinese, pixels);
}

void AddAlarmTable(TextUsage& usage, const HmiProjectModel& project, const HmiWidget& widget) {
    // The header characters are wanted at two sizes, the header font's and the fixed size of the
    // alarm buttons.
    usage.Add(kAlarmHeaders, widget.alarm_header_font_size);
    usage.Add(kAlarmHeaders, kAlarmButtonText);
    for (const HmiAlarmRule& rule : project.alarms) usage.Add(rule.content, widget.alarm_item_font_size);
    usage.Add(kValueCharacters, widget.alarm_item_font_size);
}

}  // namespace

void TextUsage::Add(std::string_view utf8, float pixel_size) {
    // The size only selects the bucket; sizes that fall into the same bucket share one set.
    std::bitset<0x10000>& bucket = characters_[static_cast<std::size_t>(TextBucketFor(pixel_size))];
    for (const ImWchar character : DecodeForDrawing(utf8).characters) bucket.set(character);
}

std::vector<ImWchar> TextUsage::Characters(int bucket) const {
    std::vector<ImWchar> characters;
    const std::bitset<0x10000>& held = characters_[static_cast<std::size_t>(bucket)];
    // Visits all 65536 bits, so an "A" marked by three texts comes out once.
    for (std::size_t character = 0; character < held.size(); ++character)
        if (held.test(character)) characters.push_back(static_cast<ImWchar>(character));
    return characters;
}

void TextUsage::WantIn(TextAtlas& atlas) const {
    for (int bucket = 0; bucket < kTextBucketCount; ++bucket) atlas.Want(bucket, Characters(bucket));
}

TextUsage CollectProjectTextUsage(const HmiProjectModel& project) {
    TextUsage usage;
    for (const HmiWidget& widget : project.widgets) {
        const float pixels = WidgetTextPixels(widget.font_size);
        usage.Add(widget.text, pixels);
        AddResource(usage, project, widget.text_resource_id, pixels);
        // The clamp keeps the index inside state_texts: a negative count adds nothing, and one
        // above kHmiStateSlots stops at the last slot.
        for (int state = 0; state < std::clamp(widget.state_count, 0, kHmiStateSlots); ++state)
            usage.Add(widget.state_texts[static_cast<std::size_t>(state)], pixels);
        // Before the first answer of a device, every state of its widgets is unknown.
        if (widget.state_count > 0) usage.Add(kUnknownStateLabel, pixels);
        if (widget.show_unit) usage.Add(widget.unit, pixels);
        // Adds what a widget shows beyond its stored texts. A value is not known yet, so value
        // widgets ask for the whole set of characters it may be made of.
        switch (widget.type) {
        case kHmiWidgetNumericDisplay:
        case kHmiWidgetNumericInput:
        case kHmiWidgetMeter:
        case kHmiWidgetProgressBar:
        case kHmiWidgetSystemTime: usage.Add(kValueCharacters, pixels); break;
        case kHmiWidgetVisionStart:
        case kHmiWidgetVisionStop:
        case kHmiWidgetVisionStartStop:
            usage.Add(widget.vision_start_text, pixels);
            usage.Add(widget.vision_stop_text, pixels);
            AddResource(usage, project, widget.vision_start_text_resource_id, pixels);
            AddResource(usage, project, widget.vision_stop_text_resource_id, pixels);
            break;
        case kHmiWidgetAlarmBox: AddAlarmTable(usage, project, widget); break;
        default: break;
        }
    }
    return usage;
}
