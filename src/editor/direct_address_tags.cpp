/*
 * Gives widgets with a direct address hidden device tags of their own and keeps address, type and
 * word order in step with the widget. The full pass skips widgets whose fingerprint still matches,
 * syncs the rest and, when the lists changed shape, drops hidden tags nothing refers to. The
 * single-widget entry uses the same fingerprints but scans for shared tags instead of counting
 * users. A field must be rebound before its old tag is tested for removal, and a fingerprint is
 * taken only after the sync it describes.
 */
#include "editor/direct_address_tags.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "comm/device_packs.h"
#include "editor/direct_address_sync_state.h"
#include "editor/project_caps.h"
#include "model/project/tag_references.h"
#include "model/project_io/project_file_limits.h"
#include "model/records/enumerations.h"

namespace hmi {
namespace {

// Tag id to the number of widget fields (tag_id, write_tag_id) that hold it, kept up to date
// through the pass as fields are rebound.
using TagUsers = std::unordered_map<int, int>;

// Default word order of each device's pack, looked up once per pass.
using DeviceWordOrders = std::unordered_map<int, int>;

// The read tag of these two widget types is writable even when reading and writing have separate
// addresses.
bool ReadDirectionWritable(const HmiWidget& widget) {
    return widget.type == kHmiWidgetButton || widget.type == kHmiWidgetToggleSwitch;
}

// Counts fields, not widgets: a widget with tag 7 in both fields adds 2. Zero means unbound and is
// not counted.
TagUsers CollectTagUsers(const std::vector<HmiWidget>& widgets) {
    TagUsers users;
    users.reserve(widgets.size() * 2);
    for (const HmiWidget& widget : widgets)
        for (const int id : {widget.tag_id, widget.write_tag_id})
            if (id != 0) ++users[id];
    return users;
}

// The field takes the tag id; the pass's count of users follows.
void Rebind(int& field, int tag_id, TagUsers* users) {
    // A null map is the single-widget path, where UsedByOtherWidget scans the widget list instead.
    if (users != nullptr) {
        if (field != 0) --(*users)[field];
        if (tag_id != 0) ++(*users)[tag_id];
    }
    field = tag_id;
}

// With counts, a tag is shared when more fields hold it than this widget's own: tag 7 in both
// fields of one widget gives 2 against 2, not shared, while a copy of that widget raises the count
// to 4. Without counts, other widgets are told apart by id.
bool UsedByOtherWidget(const HmiProjectModel& model, const TagUsers* users, int tag_id, const HmiWidget& widget) {
    if (users != nullptr) {
        const auto it = users->find(tag_id);
        const int own = (widget.tag_id == tag_id ? 1 : 0) + (widget.write_tag_id == tag_id ? 1 : 0);
        return it != users->end() && it->second > own;
    }
    return std::any_of(model.widgets.begin(), model.widgets.end(), [&](const HmiWidget& other) {
        return other.id != widget.id && (other.tag_id == tag_id || other.write_tag_id == tag_id);
    });
}

// Only a hidden tag goes: a user's tag the widget was bound to stays whatever its name.
void RemoveIfOrphan(HmiProjectModel& model, DesignerHost& host, int tag_id) {
    const auto tag =
        std::find_if(model.tags.begin(), model.tags.end(), [&](const HmiTag& t) { return t.id == tag_id; });
    // The references are collected afresh, so the caller must already have rebound its field, or
    // the tag still counts as used and stays.
    if (tag == model.tags.end() || !IsHiddenDirectAddressTag(*tag) || ReferencedTagIds(model).count(tag_id) != 0)
        return;
    host.ForgetPendingWrite(tag_id);
    model.tags.erase(tag);
}

// A device that is gone, or whose pack cannot be resolved, yields 0.
int PackWordOrder(DesignerHost& host, int device_id) {
    const HmiDevice* device = host.FindDevice(device_id);
    const IDeviceDriver* driver = device != nullptr ? ResolveDeviceDriver(*device) : nullptr;
    return driver != nullptr ? driver->Descriptor().default_word_order : 0;
}

int EffectiveWordOrder(DesignerHost& host, const HmiWidget& widget, int device_id) {
    return widget.direct_word_order >= 0 ? widget.direct_word_order : PackWordOrder(host, device_id);
}

int EffectiveWordOrder(DesignerHost& host, DeviceWordOrders& orders, const HmiWidget& widget, int device_id) {
    if (widget.direct_word_order >= 0) return widget.direct_word_order;
    // emplace inserts only at the first sight of a device, so its pack is resolved once, even when
    // the answer is 0.
    const auto [it, fresh] = orders.emplace(device_id, 0);
    if (fresh) it->second = PackWordOrder(host, device_id);
    return it->second;
}

constexpr const char* kNoTagIdMessage = "直接地址变量未建立：变量数量或编号已达上限";

std::optional<int> NewTagId(HmiProjectModel& model) {
    return model.tags.size() < kMaxProjectTags ? TakeNextId(model.next_tag_id, model.tags) : std::nullopt;
}

void EnsureTag(HmiProjectModel& model, EditorState& state, DesignerHost& host, const HmiWidget& widget, int& field,
               int device_id, const std::string& area, int number, bool writable, bool write, TagUsers* users) {
    const std::string expected = DirectAddressTagName(widget.id, write);
    // An id whose tag no longer exists gives null, which is neither own nor shared and leads to a
    // new tag.
    const HmiTag* current = field != 0 ? host.FindTag(field) : nullptr;
    const bool shared = current != nullptr && UsedByOtherWidget(model, users, field, widget);
    // A user's tag of the same name is never taken over: the widget gets a hidden one beside it.
    const bool own = current != nullptr && current->direct_address_hidden && current->name == expected;
    // No id is requested for an unshared tag of the widget's own, so an empty `id` means either
    // "keep it" or "none left"; `own` and `shared` tell the two apart below.
    const std::optional<int> id = own && !shared ? std::nullopt : NewTagId(model);
    if (!own && !id) {
        // Bound to nothing rather than to a tag that is not this widget's own.
        Rebind(field, 0, users);
        state.designer_message = kNoTagIdMessage;
        return;
    }
    // With no id left a widget keeps its own tag while a copy still shares it; the copy lets go.
    if (shared && !id) state.designer_message = kNoTagIdMessage;
    if (id) {
        const int replaced = field;
        HmiTag tag;
        tag.id = *id;
        tag.name = expected;
        tag.direct_address_hidden = true;
        tag.source = kHmiSourceDevice;
        tag.valid = false;
        tag.status = "等待首次读取";
        model.tags.push_back(tag);
        // Rebound before the removal test, which looks at the live fields. When a widget changes
        // from one tag to two, the write field lets go of the read tag here, but tag_id still
        // holds it and it stays.
        Rebind(field, tag.id, users);
        // The tag this widget let go of goes with it unless something still uses it.
        if (replaced != 0 && !shared) RemoveIfOrphan(model, host, replaced);
    }
    // Looked up again because push_back and erase may have moved the tags, leaving `current`
    // dangling.
    HmiTag& tag = *host.FindTag(field);
    const int word_order = EffectiveWordOrder(host, widget, device_id);
    // A negative number is held at 0, so area D with -5 gives D0.
    const std::string address = area + std::to_string(std::max(number, 0));
    // Compared before the assignments below overwrite the old values. A reading taken with another
    // device, address, type or word order must not pass for the new one; a change of `writable`
    // alone keeps it.
    if (tag.device_id != device_id || tag.address != address || tag.value_type != widget.direct_type ||
        tag.word_order != word_order) {
        tag.valid = false;
        tag.status = "地址已变更，等待首次读取";
        tag.failures = 0;
        tag.updated_ns = 0;
    }
    tag.source = kHmiSourceDevice;
    tag.device_id = device_id;
    tag.address = address;
    tag.value_type = widget.direct_type;
    tag.word_order = word_order;
    tag.writable = writable;
}

void SyncWidget(HmiProjectModel& model, EditorState& state, DesignerHost& host, HmiWidget& widget, TagUsers* users) {
    const int old_write = widget.write_tag_id;
    EnsureTag(model, state, host, widget, widget.tag_id, widget.read_device, widget.read_area, widget.read_address,
              ReadDirectionWritable(widget), false, users);
    if (widget.same_rw) {
        Rebind(widget.write_tag_id, widget.tag_id, users);
        // If the read side just got a new tag, the old one may have survived because write_tag_id
        // still held it. With that field rebound it can go now.
        if (old_write != widget.tag_id && old_write != 0) RemoveIfOrphan(model, host, old_write);
        // EnsureTag has just set `writable` from the widget type alone, so a tag serving both
        // directions gets the widget's input settings added here on every sync. The lookup finds
        // nothing when no tag could be made.
        if (HmiTag* tag = host.FindTag(widget.tag_id))
            tag->writable = ReadDirectionWritable(widget) || widget.input_enabled || widget.access_mode != 0;
    } else {
        EnsureTag(model, state, host, widget, widget.write_tag_id, widget.write_device, widget.write_area,
                  widget.write_address, true, true, users);
    }
}

std::size_t PositionOf(const std::vector<HmiTag>& tags, const HmiTag* tag) {
    // The list's size stands for "no tag". TagStillThere rejects it, so a widget left without a
    // tag is tried again on the next pass.
    return tag != nullptr ? static_cast<std::size_t>(tag - tags.data()) : tags.size();
}

bool TagStillThere(const std::vector<HmiTag>& tags, std::size_t position, int id, const std::string& name,
                   const std::string& address, int device_id, int value_type, int word_order) {
    if (position >= tags.size()) return false;
    const HmiTag& tag = tags[position];
    // Only the remembered slot is checked. If an erase moved the tag from slot 5 to 4, slot 5 no
    // longer holds its id, and the widget is synced again, which records the new slot.
    return tag.id == id && tag.source == kHmiSourceDevice && tag.device_id == device_id &&
           tag.value_type == value_type && tag.word_order == word_order && tag.name == name && tag.address == address;
}

// `read_order` and `write_order` are the word orders the tags should have now: a device's pack
// can change under an unchanged widget.
bool UpToDate(const DirectAddressFingerprint& f, const HmiWidget& w, const std::vector<HmiTag>& tags, int read_order,
              int write_order) {
    if (!f.synced || f.widget_id != w.id || f.type != w.type || f.same_rw != w.same_rw ||
        f.access_mode != w.access_mode || f.input_enabled != w.input_enabled || f.read_device != w.read_device ||
        f.read_address != w.read_address || f.write_device != w.write_device || f.write_address != w.write_address ||
        f.direct_type != w.direct_type || f.direct_word_order != w.direct_word_order || f.tag_id != w.tag_id ||
        f.write_tag_id != w.write_tag_id || f.read_area != w.read_area || f.write_area != w.write_area)
        return false;
    if (!TagStillThere(tags, f.read_tag_position, w.tag_id, f.read_tag_name, f.read_tag_address, w.read_device,
                       w.direct_type, read_order))
        return false;
    // With one tag for both directions, the read check above has already covered it.
    return w.same_rw || TagStillThere(tags, f.write_tag_position, w.write_tag_id, f.write_tag_name, f.write_tag_address,
                                      w.write_device, w.direct_type, write_order);
}

void Remember(const HmiProjectModel& model, DesignerHost& host, DirectAddressFingerprint& f, const HmiWidget& w) {
    const HmiTag* read = host.FindTag(w.tag_id);
    const HmiTag* write = host.FindTag(w.write_tag_id);
    // Values go by position, in the order the struct declares its fields. A new field that affects
    // the tags belongs in the struct, here and in UpToDate, or a change to it goes unnoticed.
    f = {w.id,
         w.type,
         w.same_rw,
         w.access_mode,
         w.input_enabled,
         w.read_device,
         w.read_area,
         w.read_address,
         w.write_device,
         w.write_area,
         w.write_address,
         w.direct_type,
         w.direct_word_order,
         w.tag_id,
         w.write_tag_id,
         PositionOf(model.tags, read),
         PositionOf(model.tags, write),
         read != nullptr ? read->name : "",
         write != nullptr ? write->name : "",
         read != nullptr ? read->address : "",
         write != nullptr ? write->address : "",
         read != nullptr ? read->word_order : 0,
         write != nullptr ? write->word_order : 0,
         true};
}

}  // namespace

void EnsureDirectAddressTag(HmiProjectModel& model, EditorState& state, DesignerHost& host, const HmiWidget& widget,
                            int& field, int device_id, const std::string& area, int number, bool writable,
                            const char* suffix) {
    // Any suffix other than this exact one means the read direction.
    const bool write = std::string_view(suffix) == "_写";
    EnsureTag(model, state, host, widget, field, device_id, area, number, writable, write, nullptr);
}

void SyncDirectAddressTags(HmiProjectModel& model, EditorState& editor, DesignerHost& host, HmiWidget& widget) {
    DirectAddressSyncState& sync = *editor.direct_address_sync;
    // `widget` must be an element of model.widgets, since its index comes from the pointer
    // difference.
    const auto position = static_cast<std::size_t>(&widget - model.widgets.data());
    // Once the widget storage has moved, the fingerprints may describe other positions, so the
    // widget is synced without reading or writing them.
    const bool cached = model.widgets.data() == sync.widget_storage && position < sync.widgets.size();
    if (cached &&
        UpToDate(sync.widgets[position], widget, model.tags, EffectiveWordOrder(host, widget, widget.read_device),
                 EffectiveWordOrder(host, widget, widget.write_device)))
        return;
    SyncWidget(model, editor, host, widget, nullptr);
    if (cached) Remember(model, host, sync.widgets[position], widget);
}

void SyncAllDirectAddressTags(HmiProjectModel& model, EditorState& editor, DesignerHost& host) {
    DirectAddressSyncState& sync = *editor.direct_address_sync;
    // Fingerprints go by position, so a moved or resized list makes them all start empty and every
    // direct-address widget is synced again.
    const bool reshaped = model.widgets.data() != sync.widget_storage || model.widgets.size() != sync.widget_count ||
                          model.tags.data() != sync.tag_storage || model.tags.size() != sync.tag_count ||
                          model.devices.size() != sync.device_count;
    if (reshaped) sync.widgets.assign(model.widgets.size(), {});
    TagUsers users;
    bool users_ready = false;
    DeviceWordOrders orders;
    for (std::size_t i = 0; i < model.widgets.size(); ++i) {
        // Reached for writing only when it needs a sync: this runs every editing frame.
        const HmiWidget& seen = std::as_const(model.widgets)[i];
        if (!seen.direct_address) continue;
        if (UpToDate(sync.widgets[i], seen, model.tags, EffectiveWordOrder(host, orders, seen, seen.read_device),
                     EffectiveWordOrder(host, orders, seen, seen.write_device)))
            continue;
        HmiWidget& widget = model.widgets[i];
        // Built at the first stale widget, so a pass with nothing to do does not pay for it;
        // Rebind keeps it current afterwards.
        if (!users_ready) {
            users = CollectTagUsers(model.widgets);
            users_ready = true;
        }
        SyncWidget(model, editor, host, widget, &users);
        Remember(model, host, sync.widgets[i], widget);
    }
    // Widgets went or came: the tags they left behind go too.
    if (reshaped && RemoveOrphanDirectAddressTags(model)) sync.widgets.assign(model.widgets.size(), {});
    // Recorded last, after the pass has added and removed tags; values from its start would make
    // the next pass look reshaped.
    sync.widget_storage = model.widgets.data();
    sync.widget_count = model.widgets.size();
    sync.tag_storage = model.tags.data();
    sync.tag_count = model.tags.size();
    sync.device_count = model.devices.size();
}

bool RemoveOrphanDirectAddressTags(HmiProjectModel& model) {
    const std::unordered_set<int> used = ReferencedTagIds(model);
    const std::size_t before = model.tags.size();
    // The references were collected once above, so one sweep is enough; tags that are not hidden
    // stay even when unused.
    model.tags.EraseIf([&](const HmiTag& tag) { return IsHiddenDirectAddressTag(tag) && used.count(tag.id) == 0; });
    return model.tags.size() != before;
}

}  // namespace hmi
