/*
 * Rebuilds the list of visual masters from its node in a project file and stops at the first entry
 * it refuses. Each element is read into a fresh master: required keys are checked first, then come
 * plain fields, strict switches, states and path points, and last the curves, holes and validity
 * checks. The entry reader answers with a message, or null when the master is good, and the list
 * reader turns a message into false plus error text.
 */
#include "model/project_file/block_readers.h"

namespace {

constexpr std::size_t kMaxMasters = 512;

// Checked before any field is read, because ReadAlways turns an absent key into 0 or an empty text
// and the gap would go unnoticed. The optional "curves" and "holes" are not listed and are left to
// their own readers.
const char* const kRequiredKeys[] = {"id",
                                     "name",
                                     "symbol",
                                     "angle",
                                     "stroke",
                                     "fill",
                                     "aspect",
                                     "flip_x",
                                     "flip_y",
                                     "state_color",
                                     "follow_theme",
                                     "foreground",
                                     "background",
                                     "state_mode",
                                     "state_count",
                                     "animation_mode",
                                     "animation_period_ms",
                                     "animation_always",
                                     "animation_reverse",
                                     "states",
                                     "closed",
                                     "points"};

// A master's switches must be stored as the integers 0 or 1.
bool ReadStrictSwitch(const FileNode& node, bool& field) {
    // The type is tested before the value, so a 1 stored as text is refused, and a refused node
    // leaves the field as it was.
    if (!node.IsInt()) return false;
    const int value = node.ToInt();
    if (value != 0 && value != 1) return false;
    field = value == 1;
    return true;
}

const char* ReadMaster(const FileNode& n, HmiVisualMaster& m) {
    for (const char* key : kRequiredKeys) {
        if (n[key].empty()) return "外观母版缺少字段";
    }
    HmiMasterAppearance& a = m.appearance;
    ReadAlways(n["id"], m.id);
    ReadAlways(n["name"], m.name);
    ReadAlways(n["symbol"], a.symbol);
    ReadAlways(n["angle"], a.angle);
    ReadAlways(n["stroke"], a.stroke);
    ReadAlways(n["foreground"], a.foreground);
    ReadAlways(n["background"], a.background);
    ReadAlways(n["state_mode"], a.state_mode);
    ReadAlways(n["state_count"], a.state_count);
    ReadAlways(n["animation_mode"], a.animation_mode);
    ReadAlways(n["animation_period_ms"], a.animation_period_ms);
    if (!ReadStrictSwitch(n["fill"], a.fill) || !ReadStrictSwitch(n["aspect"], a.aspect) ||
        !ReadStrictSwitch(n["flip_x"], a.flip_x) || !ReadStrictSwitch(n["flip_y"], a.flip_y) ||
        !ReadStrictSwitch(n["state_color"], a.state_color) || !ReadStrictSwitch(n["follow_theme"], a.follow_theme) ||
        !ReadStrictSwitch(n["animation_always"], a.animation_always) ||
        !ReadStrictSwitch(n["animation_reverse"], a.animation_reverse) ||
        !ReadStrictSwitch(n["closed"], a.path.closed)) {
        return "外观母版开关值无效";
    }
    const FileNode states = n["states"];
    const FileNode points = n["points"];
    // The state count must match exactly, since the loop below uses its index on the per-state
    // fields without another check. A path of exactly kMaxPoints passes; one more is refused
    // before any point is stored.
    if (!states.IsSeq() || states.size() != kHmiStateSlots || !points.IsSeq() ||
        points.size() > HmiCustomPath::kMaxPoints) {
        return "外观母版状态或路径格式错误";
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
        const FileNode s = states.at(i);
        if (!s.IsMap() || s["text"].empty() || s["fg"].empty() || s["bg"].empty()) {
            return "外观母版状态字段缺失";
        }
        ReadAlways(s["text"], a.state_texts[i]);
        ReadAlways(s["fg"], a.state_foregrounds[i]);
        ReadAlways(s["bg"], a.state_backgrounds[i]);
    }
    // The file's points replace whatever path a default master starts with.
    a.path.points.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const FileNode p = points.at(i);
        if (!p.IsMap() || p["x"].empty() || p["y"].empty()) return "外观母版路径字段缺失";
        HmiPathPoint point;
        ReadAlways(p["x"], point.x);
        ReadAlways(p["y"], point.y);
        a.path.points.push_back(point);
    }
    // The order matters: curves and holes go into the path that already has its points, and
    // IsValid then judges the complete appearance.
    if (!ReadPathCurves(n["curves"], a.path) || !ReadPathHoles(n["holes"], a.path) || !a.IsValid() ||
        !IsValidMasterName(m.name)) {
        return "外观母版名称或图形参数无效";
    }
    return nullptr;
}

}  // namespace

bool ReadVisualMasters(const FileNode& node, std::vector<HmiVisualMaster>& masters, std::string& error) {
    // Cleared first, so an absent node gives an empty list and success rather than leaving old
    // masters in place.
    masters.clear();
    if (node.empty()) return true;
    // 512 entries pass and 513 are refused before any is read.
    if (!node.IsSeq() || node.size() > kMaxMasters) {
        error = "外观母版格式错误或超过512项";
        return false;
    }
    for (std::size_t i = 0; i < node.size(); ++i) {
        HmiVisualMaster master;
        if (const char* refusal = ReadMaster(node.at(i), master)) {
            error = refusal;
            // Masters read before the refused one stay in the list, so a caller has to go by the
            // return value.
            return false;
        }
        masters.push_back(std::move(master));
    }
    return true;
}
