/*
 * Builds a grid of widget copies in a local list and adds them to the model only after the checks
 * have passed, so a refusal leaves the model and the selection as they were. Count and cap checks
 * come first, then each copy gets its address, id, name, position and group, then the finished
 * list is measured against the file size cap. The id counters run in locals and are written back
 * in the same edit step as the widgets.
 */
#include "editor/array_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "comm/modbus_address.h"
#include "editor/project_caps.h"
#include "editor/widget_copy.h"
#include "model/project_io/project_file_limits.h"
#include "model/records/enumerations.h"

namespace hmi {
namespace {

constexpr int kMaxArrayCopies = 1000;

// Whether the widget can write to its address, in which case StepAddress asks for an address that
// resolves for writing.
bool WritesDirectly(const HmiWidget& widget) {
    return widget.input_enabled || widget.type == kHmiWidgetButton || widget.type == kHmiWidgetToggleSwitch;
}

// Moves one direct address by step · copy after the range, device and address checks.
bool StepAddress(const HmiProjectModel& model, int copy, int step, const HmiWidget& widget, int device_id,
                 const std::string& area, int& address, bool for_write, std::string& message) {
    // Worked in 64 bits so the product cannot overflow before the range test. Address 100 with
    // step 2 gives 106 for copy 3.
    const std::int64_t moved = static_cast<std::int64_t>(address) + static_cast<std::int64_t>(step) * copy;
    if (moved < 0 || moved > 0x7fffffff) {
        message = "递增地址超出范围";
        return false;
    }
    const auto device =
        std::find_if(model.devices.begin(), model.devices.end(), [&](const HmiDevice& d) { return d.id == device_id; });
    if (device == model.devices.end()) {
        message = "递增地址对应设备不存在";
        return false;
    }
    // Direct types above 2 are passed as two registers wide, so that the resolver is given the
    // whole span and not just its first register.
    const unsigned registers = widget.direct_type > 2 ? 2u : 1u;
    const ModbusAddress resolved = ResolveModbusAddress(*device, area + std::to_string(moved), 3, for_write, registers);
    if (!resolved.ok) {
        message = resolved.error;
        return false;
    }
    address = static_cast<int>(moved);
    return true;
}

}  // namespace

bool IncrementDirectAddress(const HmiProjectModel& model, int copy, int step, HmiWidget& widget, std::string& message) {
    return StepAddress(model, copy, step, widget, widget.write_device, widget.write_area, widget.write_address,
                       WritesDirectly(widget), message);
}

bool ArrayCopyWidgets(HmiProjectModel& model, EditorState& state, int copies, int per_row, float horizontal_spacing,
                      float vertical_spacing, int address_step, std::string& message) {
    std::vector<HmiWidget> sources;
    for (const HmiWidget& widget : model.widgets) {
        if (widget.page_id == model.current_page_id &&
            std::find(state.selected_widget_ids.begin(), state.selected_widget_ids.end(), widget.id) !=
                state.selected_widget_ids.end())
            sources.push_back(widget);
    }
    if (sources.empty()) {
        message = "请先选择控件";
        return false;
    }
    // A negative count is raised to 0 first: cast straight to an unsigned type it would become a
    // huge number. The range test below still refuses it.
    const std::size_t added = static_cast<std::size_t>(std::max(copies, 0)) * sources.size();
    if (copies < 1 || copies > kMaxArrayCopies || per_row < 1 || !std::isfinite(horizontal_spacing) ||
        !std::isfinite(vertical_spacing) || model.widgets.size() + added > kMaxProjectWidgets) {
        message = "复制数量无效，单次最多1000份，工程最多10000个控件";
        return false;
    }
    HmiProjectGrowth growth{.widgets = added};
    std::unordered_set<int> groups;
    for (const HmiWidget& source : sources) {
        growth.direct_address_widgets += source.direct_address ? copies : 0;
        // Distinct groups are counted, because the members of a group share one new id per copy: 2
        // groups copied 5 times need 10 ids.
        if (source.group_id != 0) groups.insert(source.group_id);
    }
    growth.groups = groups.size() * static_cast<std::size_t>(copies);
    if (const std::string cap = ExceededProjectCap(model, growth); !cap.empty()) {
        message = "阵列复制未执行：" + cap;
        return false;
    }

    int next_id = NextFreeId(model.next_widget_id, model.widgets);
    int next_group = NextFreeGroupId(model.next_group_id, model.widgets);
    std::vector<HmiWidget> created;
    created.reserve(added);
    // Cell 0 belongs to the source, so counting starts at 1. With 3 per row, copies 1 and 2 share
    // the source's row and copy 3 starts the next row in the source's column.
    for (int k = 1; k <= copies; ++k) {
        // One map per copy: widgets grouped in the source stay grouped within a copy, but not
        // across copies.
        std::unordered_map<int, int> groups;
        for (const HmiWidget& source : sources) {
            HmiWidget copy = DetachedWidgetCopy(model, source);
            if (address_step != 0) {
                if (!copy.direct_address) {
                    message = "地址递增仅支持直接地址控件；公共变量绑定请先改为直接地址";
                    return false;
                }
                // When reading and writing share one address, it must also pass the write check;
                // otherwise the write address is stepped on its own below.
                if (!StepAddress(model, k, address_step, copy, copy.read_device, copy.read_area, copy.read_address,
                                 copy.same_rw && WritesDirectly(copy), message))
                    return false;
                if (!copy.same_rw && !IncrementDirectAddress(model, k, address_step, copy, message)) return false;
            }
            copy.id = next_id++;
            copy.name += " 副本";
            copy.x += static_cast<float>(k % per_row) * horizontal_spacing;
            copy.y += static_cast<float>(k / per_row) * vertical_spacing;
            if (copy.group_id != 0) {
                const auto [it, fresh] = groups.emplace(copy.group_id, next_group);
                if (fresh) ++next_group;
                copy.group_id = it->second;
            }
            ResetCopiedWidgetBindings(copy);
            created.push_back(std::move(copy));
        }
    }

    // Measured on the copies as they will be: addresses stepped, names lengthened.
    if (const std::string cap = ExceededProjectCap(model, {.file_bytes = WidgetsFileBytes(model, created)});
        !cap.empty()) {
        message = "阵列复制未执行：" + cap;
        return false;
    }

    model.RunEditStep([&] {
        state.selected_widget_ids.clear();
        for (HmiWidget& widget : created) {
            state.selected_widget_ids.push_back(widget.id);
            model.widgets.push_back(std::move(widget));
        }
        // back() needs a non-empty list, which holds here: at least one source and one copy were
        // required above.
        state.primary_widget_id = state.selected_widget_ids.back();
        model.next_widget_id = next_id;
        model.next_group_id = next_group;
    });
    message.clear();
    return true;
}

}  // namespace hmi
