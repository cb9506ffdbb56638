/*
 * Turns nodes of a project file into access, recipe, trend, plant link, path and event binding
 * records, checking them on the way. Failures are reported in two ways: the configuration and
 * binding readers throw through Fail, while the path readers return false. Most readers fill a
 * local object and hand it over only after its final check, so a failure leaves the caller's
 * record as it was. ReadPathPoint and ReadFullBindingKeys write straight into their argument
 * instead.
 */
#include "model/project_file/block_readers.h"

#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace {

// Always throws. Callers rely on that and carry on after a failed check without a return of their
// own.
void Fail(const char* message) { throw std::runtime_error(message); }

// A switch stored in a block that checks kinds: an integer 0 or 1.
bool StrictSwitch(const FileNode& node) {
    if (!node.IsInt()) Fail("switch must be an integer");
    const int value = node.ToInt();
    // Other integers are refused rather than read as on: 2 or -1 throws.
    if (value != 0 && value != 1) Fail("switch must be 0 or 1");
    return value == 1;
}

void CheckBinding(const HmiMacroStep& step) {
    if (!IsValidEventBinding(step)) Fail("event binding out of range");
}

// Builds its keys from the event name: for an event "e" it reads "e_action", "e_value" and
// "e_required_role". The tag and alarm ids are not read and stay as the caller set them, though
// CheckBinding still tests them. Reading into a copy leaves `step` untouched when that check
// throws.
void ReadShortBinding(const FileNode& record, const std::string& event, HmiMacroStep& step) {
    HmiMacroStep read = step;
    ReadIfPresent(record[event + "_action"], read.action);
    ReadIfPresent(record[event + "_value"], read.value);
    ReadIfPresent(record[event + "_required_role"], read.required_role);
    CheckBinding(read);
    step = read;
}

}  // namespace

// An empty node gives the default configuration. Otherwise version must be exactly 1 and the
// fields must have the expected kinds before any of them is converted.
HmiAccessConfig ReadAccessConfig(const FileNode& node) {
    HmiAccessConfig config;
    if (node.empty()) return config;
    if (!node.IsMap() || !node["version"].IsInt() || node["version"].ToInt() != 1 || !node["enabled"].IsInt() ||
        !node["idle_minutes"].IsInt() || !node["accounts"].IsSeq()) {
        Fail("access block malformed");
    }
    config.enabled = StrictSwitch(node["enabled"]);
    config.idle_minutes = node["idle_minutes"].ToInt();
    const FileNode accounts = node["accounts"];
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const FileNode entry = accounts.at(i);
        if (!entry.IsMap() || !entry["name"].IsString() || !entry["salt"].IsString() || !entry["digest"].IsString() ||
            !entry["role"].IsInt() || !entry["enabled"].IsInt()) {
            Fail("account malformed");
        }
        // Tested before the account is added, so a list of exactly kMaxAccounts passes and one
        // more entry throws.
        if (config.accounts.size() == static_cast<std::size_t>(HmiAccessConfig::kMaxAccounts)) {
            Fail("too many accounts");
        }
        hmi::Account account;
        account.name = entry["name"].ToString();
        account.salt = entry["salt"].ToString();
        account.digest = entry["digest"].ToString();
        account.role = entry["role"].ToInt();
        account.enabled = StrictSwitch(entry["enabled"]);
        config.accounts.push_back(std::move(account));
    }
    // The checks above cover kinds and count; the values of idle_minutes and of the roles are
    // tested nowhere else in this function.
    if (!config.IsValid()) Fail("access configuration invalid");
    return config;
}

std::vector<HmiRecipe> ReadRecipes(const FileNode& node) {
    std::vector<HmiRecipe> recipes;
    if (node.empty()) return recipes;
    if (!node.IsSeq() || node.size() > kMaxRecipes) Fail("配方集合格式或数量无效");
    std::unordered_set<int> ids;
    for (std::size_t r = 0; r < node.size(); ++r) {
        const FileNode entry = node.at(r);
        HmiRecipe recipe;
        ReadAlways(entry["id"], recipe.id);
        ReadAlways(entry["name"], recipe.name);
        ReadAlways(entry["description"], recipe.description);
        const FileNode items = entry["items"];
        // The insert doubles as the duplicate check, since `second` is false for an id already
        // seen: with ids 4, 7, 4 the third recipe throws. The range tests come first, so an id out
        // of range is never inserted. Name and description limits count bytes, not characters.
        if (recipe.id < 1 || recipe.id > kLastRecipeId || !ids.insert(recipe.id).second || recipe.name.empty() ||
            recipe.name.size() > kMaxRecipeNameBytes || recipe.description.size() > kMaxRecipeDescriptionBytes ||
            !items.IsSeq() || items.size() > kMaxRecipeItems) {
            Fail("配方编号、名称或字段无效");
        }
        // Made anew for each recipe: two recipes may set the same tag, but one recipe may not list
        // it twice.
        std::unordered_set<int> tags;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const FileNode source = items.at(i);
            // These five keys must be there before anything is read; unit, binding, scale and
            // offset are not demanded here.
            if (source["tag"].empty() || source["type"].empty() || source["value"].empty() || source["min"].empty() ||
                source["max"].empty()) {
                Fail("配方字段缺失");
            }
            HmiRecipeItem item;
            ReadAlways(source["tag"], item.tag);
            ReadAlways(source["type"], item.type);
            ReadAlways(source["value"], item.value);
            ReadAlways(source["min"], item.min);
            ReadAlways(source["max"], item.max);
            ReadAlways(source["unit"], item.unit);
            ReadAlways(source["binding"], item.binding);
            ReadIfPresent(source["scale"], item.scale);
            ReadIfPresent(source["offset"], item.offset);
            if (!item.IsValid() || item.binding.size() > kMaxRecipeBindingBytes || !tags.insert(item.tag).second) {
                Fail("配方数值或变量重复无效");
            }
            recipe.items.push_back(std::move(item));
        }
        recipes.push_back(std::move(recipe));
    }
    return recipes;
}

// An empty node gives the default trend. Tag ids are checked for kind and number here, not for
// whether such a tag exists.
HmiTrendConfig ReadTrendConfig(const FileNode& node) {
    HmiTrendConfig trend;
    if (node.empty()) return trend;
    if (!node.IsMap() || !node["enabled"].IsInt() || !node["interval_ms"].IsInt() || !node["tags"].IsSeq()) {
        Fail("trend block malformed");
    }
    trend.enabled = StrictSwitch(node["enabled"]);
    trend.interval_ms = node["interval_ms"].ToInt();
    const FileNode tags = node["tags"];
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (!tags.at(i).IsInt()) Fail("trend tag id must be an integer");
        if (trend.tags.size() == static_cast<std::size_t>(HmiTrendConfig::kMaxTags)) {
            Fail("too many trend tags");
        }
        trend.tags.push_back(tags.at(i).ToInt());
    }
    if (!trend.IsValid()) Fail("trend configuration invalid");
    return trend;
}

// An empty node gives the default link. A node that is present must supply each field with the
// right kind, since `text` and `integer` throw on a mismatch instead of keeping a default.
HmiPlantLinkConfig ReadPlantLinkConfig(const FileNode& node) {
    HmiPlantLinkConfig link;
    if (node.empty()) return link;
    if (!node.IsMap()) Fail("plant link block malformed");
    const auto text = [&](const char* key, std::string& out) {
        if (!node[key].IsString()) Fail("plant link text field malformed");
        out = node[key].ToString();
    };
    const auto integer = [&](const char* key, int& out) {
        if (!node[key].IsInt()) Fail("plant link number field malformed");
        out = node[key].ToInt();
    };
    if (!node["enabled"].IsInt() || !node["tls"].IsInt()) Fail("plant link switches must be 0 or 1");
    link.enabled = StrictSwitch(node["enabled"]);
    link.tls = StrictSwitch(node["tls"]);
    text("host", link.host);
    integer("port", link.port);
    text("ca_file", link.ca_file);
    text("certificate_file", link.certificate_file);
    text("key_file", link.key_file);
    text("user", link.user);
    // Kept exactly as the file holds it; nothing is decoded here.
    text("password_protected", link.password_protected);
    text("group_id", link.group_id);
    text("edge_node_id", link.edge_node_id);
    // IsNumber rather than IsInt, because the deadband is read as a double and may have a
    // fraction.
    if (!node["deadband"].IsNumber()) Fail("plant link deadband must be a number");
    link.deadband = node["deadband"].ToDouble();
    integer("interval_ms", link.interval_ms);
    const FileNode tags = node["tags"];
    if (!tags.IsSeq()) Fail("plant link tags must be a list");
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (!tags.at(i).IsInt()) Fail("plant link tag id must be an integer");
        if (link.tags.size() == static_cast<std::size_t>(HmiPlantLinkConfig::kMaxTags))
            Fail("too many plant link tags");
        link.tags.push_back(tags.at(i).ToInt());
    }
    if (!link.IsValid()) Fail("plant link configuration invalid");
    return link;
}

// Stops at the first coordinate that fails, so `point` may be partly filled when this returns
// false and should then be dropped.
bool ReadPathPoint(const FileNode& node, HmiPathPoint& point) {
    return node.IsMap() && node["x"].TryFloat(point.x) && node["y"].TryFloat(point.y);
}

// The path's points must be read before this, because a list of curves needs one entry for each
// point or none at all: with 4 points, 0 or 4 curves pass and 3 are refused. An empty node
// succeeds and leaves the path's curves alone.
bool ReadPathCurves(const FileNode& node, HmiCustomPath& path) {
    if (node.empty()) return true;
    if (!node.IsSeq() || node.size() > HmiCustomPath::kMaxPoints) return false;
    if (node.size() != 0 && node.size() != path.points.size()) return false;
    std::vector<HmiPathCurve> curves;
    curves.reserve(node.size());
    for (std::size_t i = 0; i < node.size(); ++i) {
        const FileNode entry = node.at(i);
        if (!entry.IsMap()) return false;
        HmiPathCurve curve;
        if (!entry["x1"].TryFloat(curve.x1) || !entry["y1"].TryFloat(curve.y1) || !entry["x2"].TryFloat(curve.x2) ||
            !entry["y2"].TryFloat(curve.y2)) {
            return false;
        }
        // Exactly 0 or 1: a fraction must not round into a switch.
        if (!entry["enabled"].IsNumber()) return false;
        const double enabled = entry["enabled"].ToDouble();
        if (enabled != 0.0 && enabled != 1.0) return false;
        curve.enabled = enabled == 1.0;
        curves.push_back(curve);
    }
    // The curves are tried on a copy, so `path` changes only if it is valid as a whole with them.
    HmiCustomPath candidate = path;
    candidate.curves = std::move(curves);
    if (!candidate.IsValid()) return false;
    path = std::move(candidate);
    return true;
}

// Replaces the path's holes with those in the node, all or nothing: one bad hole returns false and
// keeps the old ones. An empty node succeeds without a change.
bool ReadPathHoles(const FileNode& node, HmiCustomPath& path) {
    if (node.empty()) return true;
    if (!node.IsSeq() || node.size() > HmiCustomPath::kMaxHoles) return false;
    HmiCustomPath candidate = path;
    candidate.holes.clear();
    for (std::size_t h = 0; h < node.size(); ++h) {
        const FileNode entry = node.at(h);
        const FileNode points = entry["points"];
        // A hole needs at least three points to enclose an area, and may not contain holes itself,
        // so nesting ends at one level.
        if (!entry.IsMap() || !points.IsSeq() || points.size() < 3 || points.size() > HmiCustomPath::kMaxPoints ||
            !entry["holes"].empty()) {
            return false;
        }
        HmiCustomPath hole;
        // Drops any points a new HmiCustomPath starts with, so that the hole holds only those read
        // from the file.
        hole.points.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            HmiPathPoint point;
            if (!ReadPathPoint(points.at(i), point)) return false;
            hole.points.push_back(point);
        }
        // Comes after the point loop because ReadPathCurves compares the number of curves with
        // hole.points.
        if (!ReadPathCurves(entry["curves"], hole) || !hole.IsValid()) return false;
        candidate.holes.push_back(std::move(hole));
    }
    // Each hole was checked by itself above; this checks the outer path together with them.
    if (!candidate.IsValid()) return false;
    path = std::move(candidate);
    return true;
}

void ReadDeviceEventBinding(const FileNode& record, const std::string& event, HmiMacroStep& step) {
    ReadShortBinding(record, event, step);
}

void ReadAlarmEventBinding(const FileNode& record, const std::string& event, HmiMacroStep& step) {
    ReadShortBinding(record, event, step);
}

// Unlike device and alarm events, a page event also reads a tag id and an alarm id. The copy is
// stored only after CheckBinding accepts it.
void ReadPageEventBinding(const FileNode& record, const std::string& event, HmiMacroStep& step) {
    HmiMacroStep read = step;
    ReadFullBindingKeys(record, event, read);
    CheckBinding(read);
    step = read;
}

// Does no checking and writes directly into `step`, so the caller has to validate the result, as
// ReadPageEventBinding does on its copy.
void ReadFullBindingKeys(const FileNode& record, const std::string& event, HmiMacroStep& step) {
    ReadIfPresent(record[event + "_action"], step.action);
    ReadIfPresent(record[event + "_tag_id"], step.tag_id);
    ReadIfPresent(record[event + "_value"], step.value);
    ReadIfPresent(record[event + "_alarm_id"], step.alarm_id);
    ReadIfPresent(record[event + "_required_role"], step.required_role);
}

// Checks ranges only, not whether the tag or alarm exists. Action 10 with role 3 passes, while
// action 11 or role 0 fails. An id of 0 is accepted, and a value that is NaN or infinite is
// refused.
bool IsValidEventBinding(const HmiMacroStep& step) {
    return step.action >= 0 && step.action <= 10 && step.required_role >= 1 && step.required_role <= 3 &&
           step.tag_id >= 0 && step.alarm_id >= 0 && std::isfinite(step.value);
}
