/*
 * Turns recipe, trend, plant link, access and master records into blocks of an ordered JSON
 * document. Each block is built as a local value and moved into the document at the end, so a
 * throw while building leaves the document as it was. Keys are saved in the order of the
 * assignments, so moving a line changes the layout of the file.
 */
#include "model/project_file/block_writers.h"

#include <stdexcept>
#include <unordered_set>

#include "model/project_file/json_values.h"
#include "model/project_file/record_writers.h"

using nlohmann::ordered_json;

namespace {

// Recipe ids must be unique across the list, but tags only within their recipe, which is why the
// tag set is created anew inside the loop. Tag 7 may appear in recipes 1 and 2, but not twice in
// recipe 1. The text limits count bytes, not characters.
void CheckRecipes(const std::vector<HmiRecipe>& recipes) {
    if (recipes.size() > kMaxRecipes) throw std::runtime_error("配方数量超限");
    std::unordered_set<int> ids;
    for (const HmiRecipe& recipe : recipes) {
        // The insert runs only for an id already found in range, and its second member is false
        // when the id was seen before.
        if (recipe.id < 1 || recipe.id > kLastRecipeId || !ids.insert(recipe.id).second || recipe.name.empty() ||
            recipe.name.size() > kMaxRecipeNameBytes || recipe.description.size() > kMaxRecipeDescriptionBytes ||
            recipe.items.size() > kMaxRecipeItems) {
            throw std::runtime_error("请完善配方名称和参数后保存");
        }
        std::unordered_set<int> tags;
        for (const HmiRecipeItem& item : recipe.items) {
            if (!item.IsValid() || item.binding.size() > kMaxRecipeBindingBytes || !tags.insert(item.tag).second) {
                throw std::runtime_error("配方参数无效或重复");
            }
        }
    }
}

}  // namespace

ordered_json RecipeToJson(const HmiRecipe& recipe) {
    ordered_json entry = ordered_json::object();
    entry["id"] = recipe.id;
    entry["name"] = recipe.name;
    entry["description"] = recipe.description;
    ordered_json items = ordered_json::array();
    for (const HmiRecipeItem& item : recipe.items) {
        ordered_json out = ordered_json::object();
        out["tag"] = item.tag;
        out["type"] = item.type;
        // Every floating-point field goes through JsonDouble, which is where a non-finite number
        // stops the save; a plain assignment would let it into the tree.
        out["value"] = JsonDouble(item.value);
        out["min"] = JsonDouble(item.min);
        out["max"] = JsonDouble(item.max);
        out["unit"] = item.unit;
        out["binding"] = item.binding;
        out["scale"] = JsonDouble(item.scale);
        out["offset"] = JsonDouble(item.offset);
        items.push_back(std::move(out));
    }
    entry["items"] = std::move(items);
    return entry;
}

void WriteRecipes(ordered_json& document, const std::vector<HmiRecipe>& recipes) {
    CheckRecipes(recipes);
    ordered_json list = ordered_json::array();
    for (const HmiRecipe& recipe : recipes) list.push_back(RecipeToJson(recipe));
    document["recipes"] = std::move(list);
}

void WriteTrendConfig(ordered_json& document, const HmiTrendConfig& trend) {
    if (!trend.IsValid()) throw std::runtime_error("趋势配置无效");
    ordered_json out = ordered_json::object();
    out["enabled"] = JsonSwitch(trend.enabled);
    out["interval_ms"] = trend.interval_ms;
    // An empty tag list or a disabled trend is still written; unlike the plant link, this block
    // has no shortcut for defaults.
    out["tags"] = trend.tags;
    document["trend"] = std::move(out);
}

void WritePlantLinkConfig(ordered_json& document, const HmiPlantLinkConfig& link) {
    if (!link.IsValid()) throw std::runtime_error("厂级发布配置无效");
    // The comparison comes after the validity check and covers the whole configuration, so one
    // changed field is enough to get all the keys written, even with publishing off.
    if (link == HmiPlantLinkConfig()) return;
    ordered_json out = ordered_json::object();
    out["enabled"] = JsonSwitch(link.enabled);
    out["host"] = link.host;
    out["port"] = link.port;
    out["tls"] = JsonSwitch(link.tls);
    out["ca_file"] = link.ca_file;
    out["certificate_file"] = link.certificate_file;
    out["key_file"] = link.key_file;
    out["user"] = link.user;
    out["password_protected"] = link.password_protected;
    out["group_id"] = link.group_id;
    out["edge_node_id"] = link.edge_node_id;
    out["deadband"] = link.deadband;
    out["interval_ms"] = link.interval_ms;
    out["tags"] = link.tags;
    document["plant_link"] = std::move(out);
}

void WriteAccessConfig(ordered_json& document, const HmiAccessConfig& access) {
    if (!access.IsValid()) throw std::runtime_error("权限配置无效");
    ordered_json out = ordered_json::object();
    // The version is a constant of this writer, not a field of the configuration.
    out["version"] = 1;
    out["enabled"] = JsonSwitch(access.enabled);
    out["idle_minutes"] = access.idle_minutes;
    ordered_json accounts = ordered_json::array();
    for (const hmi::Account& account : access.accounts) {
        ordered_json entry = ordered_json::object();
        entry["name"] = account.name;
        entry["role"] = account.role;
        entry["enabled"] = JsonSwitch(account.enabled);
        entry["salt"] = account.salt;
        entry["digest"] = account.digest;
        accounts.push_back(std::move(entry));
    }
    out["accounts"] = std::move(accounts);
    document["access"] = std::move(out);
}

void WriteVisualMasters(ordered_json& document, const std::vector<HmiVisualMaster>& masters, int next_id) {
    ordered_json list = ordered_json::array();
    // The list is finished before either key is set, so a throw from VisualMasterToJson cannot
    // leave the counter behind without its masters. The counter is stored as passed, without
    // comparing it with the ids in the list.
    for (const HmiVisualMaster& master : masters) list.push_back(VisualMasterToJson(master));
    document["next_visual_master_id"] = next_id;
    document["visual_masters"] = std::move(list);
}
