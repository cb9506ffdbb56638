#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "checks/check_issues.h"
#include "checks/first_id_index.h"
#include "model/project/project_model.h"
#include "vision/vision_key_tables.h"

// What one checker run reads: the project, the latest vision key tables and the id indexes that
// answer every look-up by id as the first record with that id, like a search in vector order.
// Lives for one run; the project must not change meanwhile.
struct HmiCheckContext {
    HmiCheckContext(const HmiProjectModel& project, const HmiVisionKeyTables& vision_keys);

    const HmiProjectModel& model;
    const HmiVisionKeyTables& vision;
    FirstIdIndex<HmiTag> tags;
    FirstIdIndex<HmiDevice> devices;
    FirstIdIndex<HmiPage> pages;
    FirstIdIndex<HmiAlarmRule> alarms;
    FirstIdIndex<HmiMacro> macros;
    FirstIdIndex<HmiVisualMaster> masters;
    // The string-table ids the string table section accepted; widget text references must name one.
    std::unordered_set<int> text_ids;

    const HmiTag* FindTag(int id) const { return tags.Find(id); }
    const HmiDevice* FindDeviceById(int id) const { return devices.Find(id); }
    const HmiPage* FindPageById(int id) const { return pages.Find(id); }
    const HmiMacro* FindMacroById(int id) const { return macros.Find(id); }
    bool AlarmRuleExists(int id) const { return alarms.Find(id) != nullptr; }
    bool DeviceMissing(const HmiTag& tag) const { return devices.Find(tag.device_id) == nullptr; }
};

// The identifier rule: every record with an id of 0 or below, and every later record repeating
// an id, is one error "编号无效或重复：" + id with the collection name as scope.
template <class Record>
void CheckUniqueIds(std::vector<HmiCheckIssue>& issues, const FirstIdIndex<Record>& index,
                    const std::string& collection) {
    const std::vector<Record>& records = index.records();
    for (std::size_t position = 0; position < records.size(); ++position) {
        const int id = records[position].id;
        if (id <= 0 || index.FirstPosition(id) != position)
            AddCheckIssue(issues, 0, collection, "编号无效或重复：" + std::to_string(id), 0);
    }
}

template <class Records>
void CheckUniqueIds(std::vector<HmiCheckIssue>& issues, const Records& records, const std::string& collection) {
    using Record = typename Records::value_type;
    CheckUniqueIds(issues, FirstIdIndex<Record>(records), collection);
}

// The tag reference rule: the referenced numeric tag, or null after an error finding for a
// missing or a String tag.
const HmiTag* CheckTagReference(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues, int tag_id,
                                const std::string& scope);
