/*
 * Feeds small JSON texts to the readers of the project file's blocks and checks what they accept,
 * refuse and fill in. The readers report failure in two ways: those for access, recipes, trend,
 * plant link and event bindings throw std::runtime_error, while those for paths and visual masters
 * return false, the latter with an error text. Helpers assemble valid text, so a case can spoil
 * one detail and leave the rest in order. The plant link and visual master tests start from the
 * writers' own output, which ties both sides to one format.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document_support.h"
#include "model/project_file/block_readers.h"
#include "model/project_file/block_writers.h"
#include "model/project_file/record_writers.h"
#include "model/records/recipe_records.h"

namespace {

// The name goes into the text unescaped, so it must not contain quotes or backslashes. Salt and
// digest are filler of 32 and 64 characters.
std::string Account(const std::string& name, int role, int enabled = 1) {
    return "{\"name\": \"" + name + "\", \"role\": " + std::to_string(role) +
           ", \"enabled\": " + std::to_string(enabled) + ", \"salt\": \"" + std::string(32, 'a') +
           "\", \"digest\": \"" + std::string(64, 'b') + "\"}";
}

// The head is raw JSON, which lets a case pass a number of the wrong kind, such as 1.0, or a
// quoted one. The comma goes before each account but the first, so no accounts give an empty
// array.
std::string Access(const std::string& head, const std::vector<std::string>& accounts) {
    std::string list = "[";
    for (std::size_t i = 0; i < accounts.size(); ++i) list += (i ? "," : "") + accounts[i];
    return "{\"access\": {" + head + ", \"accounts\": " + list + "]}}";
}

// A text without the access key takes the same path, and the reader then returns a default
// configuration.
HmiAccessConfig ReadAccess(const std::string& text) {
    const ParsedDocument doc(text);
    return ReadAccessConfig(doc["access"]);
}

TEST(AccessBlock, KindsVersionAccountsAndAdministrator) {
    const std::string head = R"("version": 1, "enabled": 1, "idle_minutes": 15)";
    // Enabled access control needs an enabled account with role 3. This one has it; a lone role 1
    // account or a disabled role 3 account is refused below.
    const HmiAccessConfig config = ReadAccess(Access(head, {Account("admin", 3)}));
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(config.idle_minutes, 15);
    ASSERT_EQ(config.accounts.size(), 1u);
    EXPECT_EQ(config.accounts[0].salt, std::string(32, 'a'));

    EXPECT_EQ(ReadAccess("{}"), HmiAccessConfig{});
    // The administrator and u1 to u63 make 64 accounts, the most that are accepted; u64 is the one
    // too many.
    std::vector<std::string> accounts = {Account("admin", 3)};
    for (int i = 1; i < 64; ++i) {
        std::string name = "u";
        name += std::to_string(i);
        accounts.push_back(Account(name, 1));
    }
    EXPECT_EQ(ReadAccess(Access(head, accounts)).accounts.size(), 64u);
    accounts.push_back(Account("u64", 1));
    EXPECT_THROW(ReadAccess(Access(head, accounts)), std::runtime_error);

    // Cases about other fields keep access control switched off, so that a missing administrator
    // plays no part in them. Version 1.0 is refused because the kind of number counts, not just
    // its value. The last two have no account list and an array in place of the block.
    for (const std::string& bad :
         {Access(R"("version": 2, "enabled": 0, "idle_minutes": 10)", {}),
          Access(R"("version": 1.0, "enabled": 0, "idle_minutes": 10)", {}),
          Access(R"("version": 1, "enabled": "0", "idle_minutes": 10)", {}),
          Access(R"("version": 1, "enabled": 2, "idle_minutes": 10)", {}),
          Access(R"("version": 1, "enabled": 0, "idle_minutes": 0)", {}),
          Access(R"("version": 1, "enabled": 1, "idle_minutes": 10)", {Account("op", 1)}),
          Access(R"("version": 1, "enabled": 1, "idle_minutes": 10)", {Account("admin", 3, 0)}),
          Access(R"("version": 1, "enabled": 0, "idle_minutes": 10)", {Account("a", 1, 2)}),
          Access(R"("version": 1, "enabled": 0, "idle_minutes": 10)", {R"({"name": "a"})"}),
          std::string(R"({"access": {"version": 1, "enabled": 0, "idle_minutes": 10}})"),
          std::string(R"({"access": [1]})")}) {
        EXPECT_THROW(ReadAccess(bad), std::runtime_error) << bad;
    }
}

// Returns the message of the refusal, or an empty string when the recipes were read. Other
// exception types are not caught and fail the test.
std::string RecipeError(const std::string& recipes) {
    const ParsedDocument doc("{\"recipes\": " + recipes + "}");
    try {
        ReadRecipes(doc["recipes"]);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The extra text is added after the last field, so it must begin with its own comma. The value 5
// lies inside the range 0 to 10.
std::string Item(int tag, const std::string& extra = "") {
    return "{\"tag\": " + std::to_string(tag) + ", \"type\": 1, \"value\": 5, \"min\": 0, \"max\": 10" + extra + "}";
}

std::string Recipe(int id, const std::string& name, const std::vector<std::string>& items) {
    std::string list = "[";
    for (std::size_t i = 0; i < items.size(); ++i) list += (i ? "," : "") + items[i];
    return "{\"id\": " + std::to_string(id) + ", \"name\": \"" + name + "\", \"items\": " + list + "]}";
}

TEST(RecipesBlock, MessagesOfEachRefusal) {
    // A name of exactly the permitted length is the accepted counterpart of the one a byte longer
    // further down.
    EXPECT_EQ(RecipeError("[" + Recipe(1, std::string(kMaxRecipeNameBytes, 'n'), {Item(1)}) + "]"), "");
    std::string many = "[";
    // Too many recipes spoil the collection as a whole, with the same text as a block that is not
    // an array.
    for (int i = 1; i <= 129; ++i) many.append(i > 1 ? "," : "").append(Recipe(i, "r", {}));
    EXPECT_EQ(RecipeError(many + "]"), "配方集合格式或数量无效");
    EXPECT_EQ(RecipeError("{}"), "配方集合格式或数量无效");
    std::vector<std::string> items;
    // Too many items are reported against the recipe, not against an item, although each item is
    // valid by itself.
    for (int i = 1; i <= 257; ++i) items.push_back(Item(i));
    EXPECT_EQ(RecipeError("[" + Recipe(1, "r", items) + "]"), "配方编号、名称或字段无效");
    EXPECT_EQ(RecipeError("[" + Recipe(1, std::string(kMaxRecipeNameBytes + 1, 'n'), {}) + "]"),
              "配方编号、名称或字段无效");
    EXPECT_EQ(RecipeError("[" + Recipe(0, "r", {}) + "]"), "配方编号、名称或字段无效");
    // The names differ, so the repeated id is the sole clash.
    EXPECT_EQ(RecipeError("[" + Recipe(1, "a", {}) + "," + Recipe(1, "b", {}) + "]"), "配方编号、名称或字段无效");
    EXPECT_EQ(RecipeError(R"([{"id": 1, "name": "r"}])"), "配方编号、名称或字段无效");
    // The item lacks its max. A missing field has a message of its own, apart from the one for bad
    // values.
    EXPECT_EQ(RecipeError("[" + Recipe(1, "r", {R"({"tag": 1, "type": 1, "value": 1, "min": 0})"}) + "]"),
              "配方字段缺失");
    EXPECT_EQ(RecipeError("[" + Recipe(1, "r", {Item(3), Item(3)}) + "]"), "配方数值或变量重复无效");
    EXPECT_EQ(RecipeError("[" + Recipe(1, "r", {Item(3, ", \"scale\": 0.3")}) + "]"), "配方数值或变量重复无效");
    EXPECT_EQ(RecipeError("[" + Recipe(1, "r", {Item(3, ", \"binding\": \"" + std::string(4097, 'b') + "\"")}) + "]"),
              "配方数值或变量重复无效");

    // The description and the scale are left out here and come back as an empty string and 1.0.
    const ParsedDocument doc("{\"recipes\": [" + Recipe(2, "r", {Item(4, ", \"unit\": \"kg\"")}) + "]}");
    const auto recipes = ReadRecipes(doc["recipes"]);
    ASSERT_EQ(recipes.size(), 1u);
    EXPECT_EQ(recipes[0].description, "");
    EXPECT_EQ(recipes[0].items[0].unit, "kg");
    EXPECT_EQ(recipes[0].items[0].scale, 1.0) << "scale read when present";
}

TEST(TrendBlock, Refusals) {
    const auto read = [](const std::string& trend) {
        const ParsedDocument doc("{\"trend\": " + trend + "}");
        return ReadTrendConfig(doc["trend"]);
    };
    const HmiTrendConfig trend = read(R"({"enabled": 1, "interval_ms": 200, "tags": [5, 2]})");
    EXPECT_TRUE(trend.enabled);
    // The tags keep the order of the file; they are not sorted.
    EXPECT_EQ(trend.tags, (std::vector<int>{5, 2}));
    const ParsedDocument none("{}");
    EXPECT_EQ(ReadTrendConfig(none["trend"]), HmiTrendConfig{});

    // The last number brings the closing bracket instead of a comma. The seventeen tags are
    // distinct, so their count is what is wrong, not a repeat.
    std::string seventeen = "[";
    for (int i = 1; i <= 17; ++i) seventeen += std::to_string(i) + (i < 17 ? "," : "]");
    for (const std::string& bad : {"{\"enabled\": 0, \"interval_ms\": 1000, \"tags\": " + seventeen + "}",
                                   std::string(R"({"enabled": 0, "interval_ms": 1000, "tags": [3, 3]})"),
                                   std::string(R"({"enabled": 0, "interval_ms": 50, "tags": []})"),
                                   std::string(R"({"enabled": 0, "interval_ms": 1000.0, "tags": []})"),
                                   std::string(R"({"enabled": 2, "interval_ms": 1000, "tags": []})"),
                                   std::string(R"({"enabled": 0, "interval_ms": 1000, "tags": ["1"]})"),
                                   std::string(R"({"enabled": 0, "interval_ms": 1000})"), std::string("[]")}) {
        EXPECT_THROW(read(bad), std::runtime_error) << bad;
    }
}

// Written and read back whole; left out while it holds the defaults; every malformed field and
// every value outside its range refused.
TEST(PlantLinkBlock, RoundTripAndRefusals) {
    // Distinctive values, so that a field lost or mixed up on the way shows in the comparison. The
    // tags are out of order and the user name is not ASCII, and both must come back as they were.
    HmiPlantLinkConfig link;
    link.enabled = true;
    link.host = "broker.plant";
    link.port = 8883;
    link.tls = true;
    link.ca_file = "/etc/plant/ca.pem";
    link.certificate_file = "/etc/plant/station.pem";
    link.key_file = "/etc/plant/station.key";
    link.user = "线1";
    link.password_protected = "sealed";
    link.group_id = "Plant";
    link.edge_node_id = "Line1";
    link.deadband = 0.5;
    link.interval_ms = 250;
    link.tags = {7, 3};
    nlohmann::ordered_json written = nlohmann::ordered_json::object();
    WritePlantLinkConfig(written, link);
    const ParsedDocument doc(written.dump());
    EXPECT_EQ(ReadPlantLinkConfig(doc["plant_link"]), link);

    nlohmann::ordered_json defaults = nlohmann::ordered_json::object();
    WritePlantLinkConfig(defaults, HmiPlantLinkConfig());
    EXPECT_FALSE(defaults.contains("plant_link"));
    const ParsedDocument none("{}");
    EXPECT_EQ(ReadPlantLinkConfig(none["plant_link"]), HmiPlantLinkConfig());

    // Changes one key of the valid block and returns the whole text. A discarded JSON value, which
    // could not be written anyway, serves as the signal to erase the key.
    const auto with = [&](const char* key, nlohmann::ordered_json value) {
        nlohmann::ordered_json changed = written["plant_link"];
        if (value.is_discarded()) {
            changed.erase(key);
        } else {
            changed[key] = std::move(value);
        }
        return "{\"plant_link\": " + changed.dump() + "}";
    };
    // Port 0 and 65536 lie on either side of the usable range. A braced list becomes a JSON array,
    // so the tags cases are a repeated id, an id of 0 and a string, followed by a plain number.
    const std::vector<std::string> bad = {with("enabled", 2),
                                          with("tls", "1"),
                                          with("host", 5),
                                          with("port", 0),
                                          with("port", 65536),
                                          with("port", 1883.5),
                                          with("interval_ms", 99),
                                          with("interval_ms", 3600001),
                                          with("deadband", -0.1),
                                          with("deadband", "1"),
                                          with("tags", {3, 3}),
                                          with("tags", {0}),
                                          with("tags", {"1"}),
                                          with("tags", 1),
                                          with("group_id", std::string(1025, 'g')),
                                          with("user", nlohmann::ordered_json::value_t::discarded),
                                          "{\"plant_link\": []}"};
    for (const std::string& text : bad) {
        const ParsedDocument refused(text);
        EXPECT_THROW(ReadPlantLinkConfig(refused["plant_link"]), std::runtime_error) << text;
    }
    // JSON has no way to write NaN, so the writer has to throw instead of leaving a file that
    // cannot be read back.
    link.deadband = std::nan("");
    EXPECT_THROW(WritePlantLinkConfig(written, link), std::runtime_error);
}

// The enabled flag is passed as raw text so that a case can write it as 1.0 or 2; x is the one
// coordinate that can vary.
std::string CurveJson(const char* enabled, int x = 50) {
    return std::string("{\"enabled\": ") + enabled + ", \"x1\": " + std::to_string(x) +
           ", \"y1\": 50, \"x2\": 50, \"y2\": 50}";
}

TEST(PathBlocks, CurvesReplaceOrLeaveThePathUntouched) {
    const auto read = [](const std::string& curves, HmiCustomPath& path) {
        const ParsedDocument doc("{\"c\": " + curves + "}");
        return ReadPathCurves(doc["c"], path);
    };
    // A flag written as 1.0 is accepted here, unlike the version number of the access block.
    std::string six_enabled = "[" + CurveJson("1.0");
    for (int i = 0; i < 5; ++i) six_enabled += "," + CurveJson("0");
    six_enabled += "]";
    HmiCustomPath path;
    ASSERT_TRUE(read(six_enabled, path));
    ASSERT_EQ(path.curves.size(), 6u);
    EXPECT_TRUE(path.curves[0].enabled);
    ASSERT_TRUE(read("[]", path));
    EXPECT_TRUE(path.curves.empty()) << "an empty list removes all curves";

    // Taken after the curves were removed, so a refused read that still stored some of its curves
    // would show as a difference.
    const HmiCustomPath before = path;
    // Five valid curves are refused where six were accepted: the count has to fit the path.
    std::string five = "[" + CurveJson("0");
    for (int i = 0; i < 4; ++i) five += "," + CurveJson("0");
    five += "]";
    EXPECT_FALSE(read(five, path));
    std::string with_two = six_enabled;
    // Finds the first flag, the one written as 1.0, and makes it 2.
    with_two.replace(with_two.find("1.0"), 3, "2");
    EXPECT_FALSE(read(with_two, path));
    std::string outside = six_enabled;
    // The eight characters replaced are the first x1 with its value, which moves that control
    // point from 50 to 150.
    outside.replace(outside.find("\"x1\": 50"), 8, "\"x1\": 150");
    EXPECT_FALSE(read(outside, path));
    EXPECT_FALSE(read(R"({"enabled": 0})", path));
    EXPECT_EQ(path, before);

    HmiCustomPath broken;
    broken.points[0].x = 300;
    EXPECT_FALSE(read("[]", broken)) << "an empty list still checks the path";
}

TEST(PathBlocks, HolesAreClosedLoopsWithoutHoles) {
    const auto read = [](const std::string& holes, HmiCustomPath& path) {
        const ParsedDocument doc("{\"h\": " + holes + "}");
        return ReadPathHoles(doc["h"], path);
    };
    // Three points are accepted as a hole, and the case with two is refused. The text does not say
    // that the loop is closed; the reader sets that itself.
    const std::string triangle = R"({"points": [{"x": 60, "y": 25}, {"x": 80, "y": 25}, {"x": 80, "y": 40}]})";
    HmiCustomPath path;
    ASSERT_TRUE(read("[" + triangle + "]", path));
    ASSERT_EQ(path.holes.size(), 1u);
    EXPECT_TRUE(path.holes[0].closed);
    EXPECT_EQ(path.holes[0].points.size(), 3u);

    const HmiCustomPath before = path;
    std::string nine = "[" + triangle;
    for (int i = 0; i < 8; ++i) nine += "," + triangle;
    EXPECT_FALSE(read(nine + "]", path));
    EXPECT_FALSE(read(R"([{"points": [{"x": 1, "y": 1}, {"x": 2, "y": 2}]}])", path));
    // Even an empty list of holes is refused inside a hole.
    EXPECT_FALSE(
        read(R"([{"points": [{"x": 60, "y": 25}, {"x": 80, "y": 25}, {"x": 80, "y": 40}], "holes": []}])", path));
    // The second point has no y, so the hole is refused instead of getting a default coordinate.
    EXPECT_FALSE(read(R"([{"points": [{"x": 60, "y": 25}, {"x": 80}, {"x": 80, "y": 40}]}])", path));
    EXPECT_FALSE(
        read(R"([{"points": [{"x": 60, "y": 25}, {"x": 80, "y": 25}, {"x": 80, "y": 40}], "curves": [{}]}])", path));
    EXPECT_EQ(path, before);

    // The same triangle was accepted above, so it is the open outline that makes the reader
    // refuse.
    HmiCustomPath open;
    open.closed = false;
    EXPECT_FALSE(read("[" + triangle + "]", open));
}

TEST(EventBindings, PresentKeysOnlyAndRanges) {
    // One flat object carries several bindings. The prefix handed to the reader selects the keys,
    // so on_enter with _action gives on_enter_action.
    const ParsedDocument doc(R"({"on_enter_action": 4, "on_enter_tag_id": 3, "on_enter_alarm_id": 2,
      "on_online_tag_id": 9, "on_online_action": 1, "bad_action": 11, "bad2_required_role": 0,
      "bad3_value": 1e308, "bad4_tag_id": -1})");
    HmiMacroStep page;
    ReadPageEventBinding(doc.Root(), "on_enter", page);
    EXPECT_EQ(page.action, 4);
    EXPECT_EQ(page.tag_id, 3);
    EXPECT_EQ(page.alarm_id, 2);
    EXPECT_EQ(page.required_role, 1) << "absent keeps the default";

    HmiMacroStep device;
    ReadDeviceEventBinding(doc.Root(), "on_online", device);
    EXPECT_EQ(device.action, 1);
    EXPECT_EQ(device.tag_id, 0) << "device bindings never read a tag id";

    // The same step goes through the three refusals, so a value stored before a throw would show
    // in the comparison after them.
    HmiMacroStep step;
    EXPECT_THROW(ReadPageEventBinding(doc.Root(), "bad", step), std::runtime_error);
    EXPECT_THROW(ReadAlarmEventBinding(doc.Root(), "bad2", step), std::runtime_error);
    EXPECT_THROW(ReadPageEventBinding(doc.Root(), "bad4", step), std::runtime_error);
    EXPECT_EQ(step, HmiMacroStep{}) << "a refused binding keeps its value";
    // Despite its prefix this binding is accepted: a very large value is still finite, and the
    // other keys are absent.
    ReadAlarmEventBinding(doc.Root(), "bad3", step);
    EXPECT_EQ(step.value, 1e308);
}

TEST(VisualMasterBlock, Refusals) {
    HmiVisualMaster master;
    master.id = 1;
    master.name = "m";
    // The starting point comes from the writer, so the cases below follow the format that is
    // really saved.
    const nlohmann::ordered_json good = VisualMasterToJson(master);
    // Passes the JSON through a parsed document, as a reader would meet it, and returns the error
    // text, or an empty string on success.
    const auto error_of = [](const nlohmann::ordered_json& masters) {
        nlohmann::ordered_json doc_json = nlohmann::ordered_json::object();
        doc_json["visual_masters"] = masters;
        const ParsedDocument doc = Written(doc_json);
        std::vector<HmiVisualMaster> read;
        std::string error;
        return ReadVisualMasters(doc["visual_masters"], read, error) ? std::string() : error;
    };
    EXPECT_EQ(error_of(nlohmann::ordered_json::array({good})), "");
    EXPECT_EQ(error_of(nlohmann::ordered_json::object()), "外观母版格式错误或超过512项");

    // Works on a copy, so one case cannot affect the next, and wraps it in an array because the
    // reader expects a list.
    auto changed = [&good](const std::function<void(nlohmann::ordered_json&)>& change) {
        nlohmann::ordered_json copy = good;
        change(copy);
        return nlohmann::ordered_json::array({copy});
    };
    EXPECT_EQ(error_of(changed([](auto& m) { m.erase("closed"); })), "外观母版缺少字段");
    EXPECT_EQ(error_of(changed([](auto& m) { m["fill"] = 2; })), "外观母版开关值无效");
    // A flag must be a whole number: 1.0 is refused just like 2.
    EXPECT_EQ(error_of(changed([](auto& m) { m["aspect"] = 1.0; })), "外观母版开关值无效");
    // Taking out the state at index 15 leaves the list one short.
    EXPECT_EQ(error_of(changed([](auto& m) { m["states"].erase(15); })), "外观母版状态或路径格式错误");
    EXPECT_EQ(error_of(changed([](auto& m) { m["states"][3].erase("bg"); })), "外观母版状态字段缺失");
    EXPECT_EQ(error_of(changed([](auto& m) { m["points"][0].erase("y"); })), "外观母版路径字段缺失");
    EXPECT_EQ(error_of(changed([](auto& m) { m["name"] = "   "; })), "外观母版名称或图形参数无效");
    // The field is present and a number, but too large for a stroke, so it fails together with bad
    // names in the last check.
    EXPECT_EQ(error_of(changed([](auto& m) { m["stroke"] = 20; })), "外观母版名称或图形参数无效");
    // Curves and holes may both be missing, unlike the closed flag.
    EXPECT_EQ(error_of(changed([](auto& m) {
                  m.erase("curves");
                  m.erase("holes");
              })),
              "");
}

}  // namespace
