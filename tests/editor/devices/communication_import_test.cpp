/*
 * Imports the devices and tags of a saved project file into a blank live project, and checks both
 * what arrives and what is held back. The fixture writes a source project with the program's own
 * saver into a temporary folder, then runs the import through a host bound to the live model. A
 * successful import must bring the settings over without their field acceptance, cut stale
 * references in the live project and stop communication. A refused one must leave a reason in
 * `message` and the model as it was.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "../../comm/private_config_folder.h"
#include "editor/devices/device_window.h"
#include "editor/devices/field_write_acceptance.h"
#include "file_windows_host.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "support/temp_folder.h"

namespace {

class CommunicationImportTest : public PrivateConfigFolder {
protected:
    bool Import(const std::filesystem::path& file) {
        return hmi::ImportCommunicationFromProject(*live, host, file, message);
    }

    // A failed save is reported twice: as an expectation carrying the saver's own error, and as
    // the result, so that a caller can stop with ASSERT_TRUE before importing a file that isn't
    // there.
    static bool Save(const HmiProjectModel& model, const std::filesystem::path& file) {
        std::string error;
        const bool saved = SaveProjectFile(model, HmiAccessConfig{}, file, error, HmiBackupPolicy{false, 0});
        EXPECT_TRUE(saved) << error;
        return saved;
    }

    // A project of two devices (the first accepted on site) and fifteen tags, saved by our writer.
    std::filesystem::path SavedSource() {
        TestProjectModel source;
        // The gap between 3 and 8 matters: an import that renumbered the devices would show in the
        // tags' `device_id` checked later.
        for (int id : {3, 8}) {
            HmiDevice device;
            device.id = id;
            device.name = "线" + std::to_string(id);
            device.host = "127.0.0.1";
            device.model = "XD5E-30T-E";
            device.firmware = "V3.7";
            device.field_validation_record = "2026-12-01 单号 A-17";
            source.devices.push_back(device);
        }
        std::string message;
        // The acceptance is refused without model, firmware and record, so it comes after they are
        // set. The second device keeps a bare record without acceptance, which gives the import
        // two different states to clear.
        ToggleFieldWriteAcceptance(source.devices.front(), true, message);
        EXPECT_TRUE(source.devices.front().IsFieldWriteApproved());
        for (int id = 10; id < 25; ++id) {
            HmiTag tag;
            tag.id = id;
            tag.name = "T" + std::to_string(id);
            tag.source = 3;
            // Even ids go to device 3 and odd ones to device 8, so tag 10 names device 3 and tag
            // 11 device 8.
            tag.device_id = id % 2 == 0 ? 3 : 8;
            tag.address = "D" + std::to_string(id);
            source.tags.push_back(tag);
        }
        // Both counters stand one above the highest id in use: 8 + 1 = 9 and 24 + 1 = 25. The
        // import has to carry them over, or the next added record would take an id already in use.
        source.next_device_id = 9;
        source.next_tag_id = 25;
        source.last_device_id = 8;
        const std::filesystem::path file = folder.path() / "source.hmi";
        Save(source, file);
        return file;
    }

    TempFolder folder{"comm-import"};
    // `host` is initialised from `*live`, so `live` must stay declared before it; members are
    // destroyed in reverse order, so the host also goes first.
    std::unique_ptr<TestProjectModel> live = MakeModel();
    FileWindowsHost host{*live};
    std::string message;
};

TEST_F(CommunicationImportTest, TakesDevicesAndTagsWithoutAcceptanceAndSwitchesCommunicationOff) {
    const std::filesystem::path file = SavedSource();
    // Left-overs of earlier edits in the blank project: a widget and an alarm rule still naming
    // ids that will belong to imported records.
    HmiWidget widget;
    widget.id = 1;
    widget.tag_id = 12;
    widget.read_device = 3;
    live->widgets = {widget};
    HmiAlarmRule rule;
    rule.id = 1;
    rule.tag_id = 12;
    live->alarms = {rule};
    live->trend.tags = {12};
    host.base.communication_running = true;
    // The logger is shared by the whole process, so earlier lines are dropped; the line looked for
    // at the end can then come from this import alone.
    HmiLogger::Instance().ClearRecent();

    ASSERT_TRUE(Import(file)) << message;
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(host.base.communication_running);
    EXPECT_EQ(host.base.stop_requests, 1);
    ASSERT_EQ(live->devices.size(), 2u);
    ASSERT_EQ(live->tags.size(), 15u);
    for (const HmiDevice& device : live->devices) {
        EXPECT_FALSE(device.field_write_validated);
        EXPECT_TRUE(device.field_validation_record.empty());
        EXPECT_TRUE(device.field_validation_fingerprint.empty());
        EXPECT_TRUE(device.field_validation_machine_proof.empty());
        EXPECT_EQ(device.status_text, "已从旧工程导入，等待手动启动通信");
        // The configuration itself survives; what goes is the acceptance with its record,
        // fingerprint and proof.
        EXPECT_EQ(device.model, "XD5E-30T-E");
    }
    EXPECT_EQ(live->tags.front().id, 10);
    EXPECT_EQ(live->tags.front().device_id, 3);
    EXPECT_EQ(live->tags[1].device_id, 8);
    EXPECT_FALSE(live->tags.front().valid);
    EXPECT_EQ(live->tags.front().status, "从旧工程导入，等待通信读取");
    EXPECT_EQ(live->next_device_id, 9);
    EXPECT_EQ(live->next_tag_id, 25);
    EXPECT_EQ(live->last_device_id, 8);
    // Tag 12 and device 3 do exist after the import, so a leftover reference would quietly bind to
    // a record it was never meant for. References are therefore set to 0 and the trend list is
    // emptied.
    EXPECT_EQ(live->widgets.front().tag_id, 0);
    EXPECT_EQ(live->widgets.front().read_device, 0);
    EXPECT_EQ(live->alarms.front().tag_id, 0);
    EXPECT_TRUE(live->trend.tags.empty());
    EXPECT_EQ(host.base.communication_replacements, 1) << "the checks are asked to run again";
    bool logged = false;
    for (const std::string& line : HmiLogger::Instance().Recent())
        if (line.find("communication_profile_imported devices=2 tags=15") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
}

TEST_F(CommunicationImportTest, AnImportTheSaveCouldNotWriteIsRefused) {
    const std::filesystem::path file = SavedSource();
    // Brings the live project so near its size limit that two devices and fifteen tags no longer
    // fit.
    FillProjectFileTo(*live, 1000);
    const ProjectSnapshot before = live->CaptureSnapshot();
    EXPECT_FALSE(Import(file));
    // The text between the two compared ends holds the size that would result, which varies with
    // the file format. The limit in the ending is 64 × 1024 × 1024 = 67108864 bytes.
    EXPECT_EQ(message.rfind("导入后工程文件将达 ", 0), 0u) << message;
    EXPECT_TRUE(EndsWith(message, "超过 64MB 上限（67108864 字节），将无法保存，通信配置未导入")) << message;
    EXPECT_TRUE(live->CaptureSnapshot() == before);
}

TEST_F(CommunicationImportTest, RefusalsLeaveTheProjectAlone) {
    const std::filesystem::path file = SavedSource();
    // One default tag is enough for the project not to count as blank. The file offered is a good
    // one, so the refusal can't be about the file.
    HmiTag tag;
    live->tags = {tag};
    EXPECT_FALSE(Import(file));
    EXPECT_EQ(message, "为避免覆盖当前工程，请先在空白工程导入通信配置。");
    // Blank again, so that the refusals below come from the files and not from the check above.
    live->tags.clear();

    const std::filesystem::path broken = folder.path() / "broken.hmi";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the import opens it.
    std::ofstream(broken) << "{ not json";
    EXPECT_FALSE(Import(broken));
    EXPECT_EQ(message.rfind("无法读取旧工程通信配置：", 0), 0u) << message;
    // Something must follow the fixed prefix, so the user is told why the file could not be read.
    EXPECT_GT(message.size(), std::string("无法读取旧工程通信配置：").size());

    const std::filesystem::path no_devices = folder.path() / "tags-only.hmi";
    // Written by the regular saver, so this file can be read and is refused for having no devices.
    ASSERT_TRUE(Save(TestProjectModel(), no_devices));
    EXPECT_FALSE(Import(no_devices));
    EXPECT_EQ(message, "所选工程没有通信设备配置。");
    EXPECT_TRUE(live->devices.empty());
    EXPECT_TRUE(live->tags.empty());
}

}  // namespace
