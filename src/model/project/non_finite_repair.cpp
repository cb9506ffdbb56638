#include <cmath>
#include <unordered_map>

#include "model/project/project_model.h"

// A value typed or computed as NaN or infinity must not stay in the model: a NaN is unequal to
// itself, so every later quiet frame would look like a change, and the project file could not
// hold it. Each such value goes back to what the same record held before the edit, or to the
// record's default when the record is new.
namespace {

class Repairer {
public:
    explicit Repairer(bool count_only) : count_only_(count_only) {}

    std::size_t count = 0;

    template <typename T>
    void Fix(T& value, T fallback) {
        if (std::isfinite(value)) return;
        ++count;
        if (!count_only_) value = std::isfinite(fallback) ? fallback : T{};
    }

    // Element i is repaired from the reference's element i, or from a default one past its end.
    template <typename T>
    void FixEach(std::vector<T>& values, const std::vector<T>& reference) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            Fix(values[i], i < reference.size() ? reference[i] : T{});
        }
    }

    void Fix(HmiMacroStep& step, const HmiMacroStep& reference) { Fix(step.value, reference.value); }

    void Fix(HmiPathPoint& point, const HmiPathPoint& reference) {
        Fix(point.x, reference.x);
        Fix(point.y, reference.y);
    }

    void Fix(HmiPathCurve& curve, const HmiPathCurve& reference) {
        Fix(curve.x1, reference.x1);
        Fix(curve.y1, reference.y1);
        Fix(curve.x2, reference.x2);
        Fix(curve.y2, reference.y2);
    }

    void Fix(HmiCustomPath& path, const HmiCustomPath& reference) {
        FixEach(path.points, reference.points);
        FixEach(path.curves, reference.curves);
        FixEach(path.holes, reference.holes);
    }

    void Fix(HmiTag& tag, const HmiTag& reference) {
        Fix(tag.scale, reference.scale);
        Fix(tag.offset, reference.offset);
        Fix(tag.on_change, reference.on_change);
        Fix(tag.on_change_delta, reference.on_change_delta);
    }

    void Fix(HmiDevice& device, const HmiDevice& reference) {
        Fix(device.on_online, reference.on_online);
        Fix(device.on_offline, reference.on_offline);
    }

    void Fix(HmiWidget& w, const HmiWidget& r) {
        Fix(w.display_condition_value, r.display_condition_value);
        Fix(w.interaction_condition_value, r.interaction_condition_value);
        Fix(w.click_value, r.click_value);
        Fix(w.vector_angle, r.vector_angle);
        Fix(w.vector_stroke, r.vector_stroke);
        FixEach(w.vector_dash_pattern, r.vector_dash_pattern);
        Fix(w.vector_dash_offset, r.vector_dash_offset);
        Fix(w.custom_path, r.custom_path);
        Fix(w.font_size, r.font_size);
        Fix(w.border_width, r.border_width);
        Fix(w.corner_radius, r.corner_radius);
        Fix(w.alarm_header_font_size, r.alarm_header_font_size);
        Fix(w.alarm_item_font_size, r.alarm_item_font_size);
        Fix(w.x, r.x);
        Fix(w.y, r.y);
        Fix(w.width, r.width);
        Fix(w.height, r.height);
        Fix(w.minimum, r.minimum);
        Fix(w.maximum, r.maximum);
        Fix(w.write_target.tag, r.write_target.tag);
        if (w.write_target.device) Fix(*w.write_target.device, r.write_target.device.value_or(HmiDevice{}));
    }

    void Fix(HmiPage& page, const HmiPage& reference) {
        Fix(page.design_width, reference.design_width);
        Fix(page.design_height, reference.design_height);
        Fix(page.on_enter, reference.on_enter);
        Fix(page.on_leave, reference.on_leave);
        Fix(page.border_width, reference.border_width);
        Fix(page.corner_radius, reference.corner_radius);
    }

    void Fix(HmiAlarmRule& rule, const HmiAlarmRule& reference) {
        Fix(rule.compare_constant, reference.compare_constant);
        Fix(rule.on_raised, reference.on_raised);
        Fix(rule.on_recovered, reference.on_recovered);
    }

    void Fix(HmiRecipeItem& item, const HmiRecipeItem& reference) {
        Fix(item.value, reference.value);
        Fix(item.min, reference.min);
        Fix(item.max, reference.max);
        Fix(item.scale, reference.scale);
        Fix(item.offset, reference.offset);
    }

    void Fix(HmiRecipe& recipe, const HmiRecipe& reference) { FixEach(recipe.items, reference.items); }

    void Fix(HmiVisualMaster& master, const HmiVisualMaster& reference) {
        Fix(master.appearance.angle, reference.appearance.angle);
        Fix(master.appearance.stroke, reference.appearance.stroke);
        Fix(master.appearance.path, reference.appearance.path);
    }

    void Fix(HmiMacro& macro, const HmiMacro& reference) { FixEach(macro.steps, reference.steps); }

    // Records are matched with the reference by id; the reference index is built only when a
    // record of the collection actually needs repair, so a clean model costs one scan. The
    // blocks scanned are touched already (a commit scans only those, a snapshot replaces all).
    template <typename Record, typename Reference>
    void FixAll(RecordList<Record>& records, const Reference& reference, bool touched_only) {
        std::unordered_map<int, const Record*> by_id;
        const Record fresh{};
        const auto fix_block = [&](std::size_t first, std::size_t count) {
            for (std::size_t i = first; i < first + count; ++i) {
                Repairer probe(true);
                probe.Fix(records[i], fresh);
                if (probe.count == 0) continue;
                if (by_id.empty()) {
                    for (const Record& old : reference) by_id.emplace(old.id, &old);
                }
                const auto found = by_id.find(records[i].id);
                Fix(records[i], found != by_id.end() ? *found->second : fresh);
            }
        };
        if (touched_only) {
            records.ForEachTouchedBlock(fix_block);
        } else {
            fix_block(0, records.size());
        }
    }

private:
    bool count_only_;
};

}  // namespace

std::size_t HmiProjectModel::RepairNonFiniteValues(const SharedSnapshot& reference, bool touched_only) {
    Repairer repairer(false);
    repairer.FixAll(widgets, reference.widgets, touched_only);
    repairer.FixAll(pages, reference.pages, touched_only);
    repairer.FixAll(devices, reference.devices, touched_only);
    repairer.FixAll(tags, reference.tags, touched_only);
    repairer.FixAll(alarms, reference.alarms, touched_only);
    repairer.FixAll(recipes, reference.recipes, touched_only);
    repairer.FixAll(visual_masters, reference.visual_masters, touched_only);
    repairer.FixAll(restricted_macros, reference.restricted_macros, touched_only);
    return repairer.count;
}
