/*
 * Looks through eight record collections for floating-point fields that are not finite and repairs
 * them from a snapshot. RepairNonFiniteValues runs one Repairer over them; FixAll picks out the
 * records that need work and pairs them with their old versions, and the Fix overloads walk down
 * to the scalar template, where a value is tested, counted and replaced. A returned 0 means that
 * nothing was changed.
 */
#include <cmath>
#include <unordered_map>

#include "model/app/runtime_hmi.h"

// A value typed or computed as NaN or infinity must not stay in the model: a NaN is unequal to
// itself, so every later quiet frame would look like a change, and the project file could not
// hold it. Each such value goes back to what the same record held before the edit, or to the
// record's default when the record is new.
namespace {

// Walks a record and its reference side by side. Fields are listed by hand, so a new
// floating-point field in a model type goes unchecked until its Fix overload names it.
class Repairer {
public:
    // With count_only the values are counted but left as they are, which lets the same overloads
    // serve as test and as repair.
    explicit Repairer(bool count_only) : count_only_(count_only) {}

    // Adds up over all calls on one object, so a fresh Repairer is needed to judge a single
    // record.
    std::size_t count = 0;

    template <typename T>
    void Fix(T& value, T fallback) {
        // Infinity fails this test as well as NaN. Fix(NaN, 12.5) stores 12.5 and raises count by
        // one; a finite value returns here untouched.
        if (std::isfinite(value)) return;
        ++count;
        // The reference may itself hold a NaN or infinity; zero is stored then, so the repair
        // cannot put a bad value back.
        if (!count_only_) value = std::isfinite(fallback) ? fallback : T{};
    }

    void Fix(HmiMacroStep& step, const HmiMacroStep& reference) { Fix(step.value, reference.value); }

    // Points, curves and holes have no ids here and are matched by position. If a path grew from
    // three points to five, a NaN at index 4 takes the default point's coordinate, while one at
    // index 1 takes the old point 1's. After an insertion the old value may therefore come from a
    // neighbouring point.
    void Fix(HmiCustomPath& path, const HmiCustomPath& reference) {
        for (std::size_t i = 0; i < path.points.size(); ++i) {
            const HmiPathPoint fallback = i < reference.points.size() ? reference.points[i] : HmiPathPoint{};
            Fix(path.points[i].x, fallback.x);
            Fix(path.points[i].y, fallback.y);
        }
        for (std::size_t i = 0; i < path.curves.size(); ++i) {
            const HmiPathCurve fallback = i < reference.curves.size() ? reference.curves[i] : HmiPathCurve{};
            Fix(path.curves[i].x1, fallback.x1);
            Fix(path.curves[i].y1, fallback.y1);
            Fix(path.curves[i].x2, fallback.x2);
            Fix(path.curves[i].y2, fallback.y2);
        }
        for (std::size_t i = 0; i < path.holes.size(); ++i) {
            // A hole is a path of its own, so this call recurses and ends at paths without holes.
            // The temporary default path lives until the call returns.
            Fix(path.holes[i], i < reference.holes.size() ? reference.holes[i] : HmiCustomPath{});
        }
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
        for (std::size_t i = 0; i < w.vector_dash_pattern.size(); ++i) {
            // A dash entry beyond the end of the old pattern has no earlier value and falls back
            // to 0.
            Fix(w.vector_dash_pattern[i], i < r.vector_dash_pattern.size() ? r.vector_dash_pattern[i] : 0.0f);
        }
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
        Fix(w.edit_number, r.edit_number);
        Fix(w.input_target.tag, r.input_target.tag);
        // The device inside the input target is optional: without one there is nothing to repair,
        // and if only the reference lacks it, a default device supplies the fallbacks.
        if (w.input_target.device) Fix(*w.input_target.device, r.input_target.device.value_or(HmiDevice{}));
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

    void Fix(HmiRecipe& recipe, const HmiRecipe& reference) {
        for (std::size_t i = 0; i < recipe.items.size(); ++i) {
            // Items are matched by position, like path points, so an item added at the end is
            // repaired from a default item.
            const HmiRecipeItem fallback = i < reference.items.size() ? reference.items[i] : HmiRecipeItem{};
            HmiRecipeItem& item = recipe.items[i];
            Fix(item.value, fallback.value);
            Fix(item.min, fallback.min);
            Fix(item.max, fallback.max);
            Fix(item.scale, fallback.scale);
            Fix(item.offset, fallback.offset);
        }
    }

    void Fix(HmiVisualMaster& master, const HmiVisualMaster& reference) {
        Fix(master.appearance.angle, reference.appearance.angle);
        Fix(master.appearance.stroke, reference.appearance.stroke);
        Fix(master.appearance.path, reference.appearance.path);
    }

    void Fix(HmiMacro& macro, const HmiMacro& reference) {
        for (std::size_t i = 0; i < macro.steps.size(); ++i) {
            // Steps are also paired by index; a step past the end of the old macro takes the
            // default step's value.
            Fix(macro.steps[i], i < reference.steps.size() ? reference.steps[i] : HmiMacroStep{});
        }
    }

    // Records are matched with the reference by id; the reference index is built only when a
    // record of the collection actually needs repair, so a clean model costs one scan.
    template <typename Record>
    void FixAll(std::vector<Record>& records, const std::vector<Record>& reference) {
        std::unordered_map<int, const Record*> by_id;
        const Record fresh{};
        for (Record& record : records) {
            Repairer probe(true);
            // The probe only counts, so the reference passed here has no effect on the result;
            // fresh merely fills the parameter.
            probe.Fix(record, fresh);
            if (probe.count == 0) continue;
            if (by_id.empty()) {
                // The map points into reference, which stays unchanged during the call. If an id
                // occurs twice, emplace keeps the first record.
                for (const Record& old : reference) by_id.emplace(old.id, &old);
            }
            const auto found = by_id.find(record.id);
            // If widget 7 has a NaN width and the snapshot's widget 7 was 120 wide, the width
            // becomes 120; an id missing from the snapshot gets the default width.
            Fix(record, found != by_id.end() ? *found->second : fresh);
        }
    }

private:
    bool count_only_;
};

}  // namespace

// Overwrites field values only: records are not added, removed or reordered, so ids and positions
// held elsewhere stay valid.
std::size_t RuntimeHmi::RepairNonFiniteValues(const ProjectSnapshot& reference) {
    Repairer repairer(false);
    repairer.FixAll(widgets, reference.widgets);
    repairer.FixAll(pages, reference.pages);
    repairer.FixAll(devices, reference.devices);
    repairer.FixAll(tags, reference.tags);
    repairer.FixAll(alarms, reference.alarms);
    repairer.FixAll(recipes, reference.recipes);
    repairer.FixAll(visual_masters, reference.visual_masters);
    repairer.FixAll(restricted_macros, reference.restricted_macros);
    return repairer.count;
}
