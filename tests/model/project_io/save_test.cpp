/*
 * Saves HMI projects into scratch folders and compares the returned message, the bytes on disk,
 * the log and the model with what a save has to leave behind. An empty string from the save call
 * means success; other text is the message for the user. The fixture first writes a sample
 * project, so a refusal test only has to spoil the model in memory and let one shared helper prove
 * that the earlier file survived. The plain tests after it use folders of their own and look at
 * the exact text written, the history folder, image assets and a target path taken by a directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>

#include "model/logging/hmi_logger.h"
#include "model/project_file/record_writers.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_size.h"
#include "model/project_io/project_file_test_support.h"
#include "model/project_io/rich_project.h"

namespace {

// The match is by substring, so the detail may be just the start of what follows "save_failed: ",
// but both parts must stand in the same log line.
bool LoggedSaveFailure(const std::string& detail) {
    for (const std::string& line : HmiLogger::Instance().Recent()) {
        if (line.find("HMI-Project") != std::string::npos && line.find("save_failed: " + detail) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Names in the folder other than the expected ones: temporary files left behind show here.
std::vector<std::string> Leftovers(const ScratchFolder& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    // The iterator does not descend, so a folder such as the history counts as one name and its
    // contents are not looked at.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        // An expected name that is absent is not reported; tests that need a file to exist check
        // that separately.
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) names.push_back(name);
    }
    return names;
}

// Holds a model whose saved form is already on disk. A test changes the model and calls
// SaveRefused, which may be called repeatedly because a refused save must leave the file as SetUp
// wrote it.
class SaveRefusal : public testing::Test {
protected:
    void SetUp() override {
        hmi_ = NewFileModel();
        hmi_->CreateSampleProject();
        // A fatal failure here makes gtest skip the test body, so no refusal is judged against a
        // file that was never written.
        ASSERT_EQ(SaveTo(*hmi_, file_), "");
        old_bytes_ = ReadText(file_);
        // Without this, lines logged while the sample was being built or saved could satisfy
        // LoggedSaveFailure.
        HmiLogger::Instance().ClearRecent();
    }

    // Saves the changed model over the old file and checks that nothing on disk moved. A model
    // holding a NaN never compares equal, not even to itself.
    std::string SaveRefused(bool compare_model = true) {
        // Captured after the test's own change, so a difference found below can only come from the
        // save.
        const ProjectSnapshot model = hmi_->CaptureSnapshot();
        const std::string error = SaveTo(*hmi_, file_, true);
        EXPECT_EQ(ReadText(file_), old_bytes_);
        // The history folder is tolerated here, not required; a test that cares about its absence
        // has to check for it.
        EXPECT_EQ(Leftovers(folder_, {"p.hmi", "p.history"}), std::vector<std::string>{});
        if (compare_model) {
            EXPECT_EQ(SnapshotDifference(hmi_->CaptureSnapshot(), model), "");
        }
        return error;
    }

    // Must stay declared before file_, whose initializer uses it, since members are initialized in
    // declaration order.
    ScratchFolder folder_;
    std::filesystem::path file_ = folder_ / "p.hmi";
    std::unique_ptr<FileModel> hmi_;
    std::string old_bytes_;
};

// Every refusal names its reason to the user, not only to the log.
constexpr const char* kNonFinite = "组态保存失败，原文件未改动：数值不是有限数（NaN 或无穷大），无法保存";

TEST_F(SaveRefusal, NonFiniteNumbersAreNeverWritten) {
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Infinity equals itself, so only the NaN round has to give up the model comparison.
        const bool comparable = !std::isnan(bad);
        hmi_->widgets.front().click_value = bad;
        EXPECT_EQ(SaveRefused(comparable), kNonFinite);
        // Back to a finite number before the next field is spoiled, so each refusal has a single
        // cause.
        hmi_->widgets.front().click_value = 0;
        // The negation brings in minus infinity as well; a negated NaN is still a NaN.
        hmi_->widgets.back().x = static_cast<float>(-bad);
        EXPECT_EQ(SaveRefused(comparable), kNonFinite);
        hmi_->widgets.back().x = 1;
    }
    EXPECT_TRUE(LoggedSaveFailure("数值不是有限数（NaN 或无穷大），无法保存"));
}

TEST_F(SaveRefusal, TextsThatAreNotUtf8AreNeverWritten) {
    // Texts of two record collections and one of the head.
    const std::vector<std::function<std::string&(FileModel&)>> fields = {
        [](FileModel& hmi) -> std::string& { return hmi.widgets.back().text; },
        [](FileModel& hmi) -> std::string& { return hmi.tags.front().name; },
        [](FileModel& hmi) -> std::string& { return hmi.bound_vision_project; }};
    for (const auto& field : fields) {
        // The three samples fail differently: a three-byte character cut after its second byte, an
        // overlong form of "/", and a byte that does not occur in UTF-8 at all.
        for (const char* bad : {"温度\xe4\xb8", "\xc0\xaf", "\xff"}) {
            // Kept as a copy, because the field is overwritten through the reference on the next
            // line and has to be restored before the next sample.
            const std::string kept = field(*hmi_);
            field(*hmi_) = bad;
            EXPECT_EQ(SaveRefused(), "组态保存失败，原文件未改动：文本不是有效的 UTF-8，无法保存") << bad;
            field(*hmi_) = kept;
        }
    }
}

TEST_F(SaveRefusal, TooManyRecipesReachTheLogNotTheUser) {
    // Ids and names differ among the 129 added recipes, so the expected message is about their
    // number. The reason must show up in the returned message and in the log.
    for (int id = 1; id <= 129; ++id) {
        HmiRecipe recipe;
        recipe.id = id;
        recipe.name = "配方" + std::to_string(id);
        hmi_->recipes.push_back(recipe);
    }
    EXPECT_EQ(SaveRefused(), "组态保存失败，原文件未改动：配方数量超限");
    EXPECT_TRUE(LoggedSaveFailure("配方数量超限"));
}

TEST_F(SaveRefusal, RepeatedRecipeIdOrItemTag) {
    HmiRecipe recipe;
    recipe.id = 4;
    recipe.name = "A";
    // Assigning the list drops recipes from the sample, so these two copies with id 4 are the only
    // ones judged.
    hmi_->recipes = {recipe, recipe};
    EXPECT_EQ(SaveRefused(), "组态保存失败，原文件未改动：请完善配方名称和参数后保存");
    EXPECT_TRUE(LoggedSaveFailure("请完善配方名称和参数后保存"));

    HmiRecipeItem item;
    item.tag = 2;
    item.type = kHmiValueInt16;
    // With a single recipe left the repetition moves into its items, where tag 2 appears twice,
    // and the message changes accordingly.
    recipe.items = {item, item};
    hmi_->recipes = {recipe};
    EXPECT_EQ(SaveRefused(), "组态保存失败，原文件未改动：配方参数无效或重复");
    EXPECT_TRUE(LoggedSaveFailure("配方参数无效或重复"));
}

TEST_F(SaveRefusal, InvalidTrendAndAccessBlocks) {
    hmi_->trend.interval_ms = 50;
    EXPECT_EQ(SaveRefused(), "组态保存失败，原文件未改动：趋势配置无效");
    EXPECT_TRUE(LoggedSaveFailure("趋势配置无效"));
}

TEST_F(SaveRefusal, WidgetLinkedToAMissingMaster) {
    // The widget becomes a vector image without an image file, the kind that may link to a master.
    // That leaves the unknown master 7 as the reason for the refusal.
    HmiWidget& widget = hmi_->widgets.front();
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = 2;
    widget.image_path.clear();
    widget.vector_master_id = 7;
    EXPECT_EQ(SaveRefused(), "控件引用了不存在或不兼容的外观母版，原工程未改动");
}

TEST_F(SaveRefusal, DocumentThatCouldNotBeOpenedAgain) {
    HmiTag tag;
    // Takes a fresh id and advances the counter, so the tag is not refused for its number.
    tag.id = hmi_->next_tag_id++;
    // 67108864 is 64 * 1024 * 1024, so this text alone fills the limit and the rest of the
    // document pushes the file over it.
    tag.text_value.assign(67108864, 'x');
    hmi_->tags.push_back(std::move(tag));
    // The expected text below comes from the program's own helpers, so the later search for the
    // literal limit is what pins the number.
    const std::string refusal = SaveRefused();
    // The size the project would have, beside the limit.
    EXPECT_EQ(refusal, ProjectFileTooLargeMessage(MeasureProjectFile(*hmi_, file_)) + "，原文件未改动");
    EXPECT_NE(refusal.find("超过 64MB 上限（67108864 字节）"), std::string::npos) << refusal;
}

TEST_F(SaveRefusal, DocumentItsOwnReaderRefusesNamesTheRecordAndKeepsNoVersion) {
    struct Case {
        const char* name;
        std::function<void(FileModel&)> change;
        std::string message;
    };
    const std::string prefix = "组态未保存，原文件未改动：保存后将无法重新打开，";
    // Built inside the test because the last message quotes the id and name of the first tag, read
    // here before a case changes the model. That message identifies its record by id and name, the
    // other two by position.
    const std::vector<Case> cases = {
        {"macro without steps",
         [](FileModel& hmi) {
             HmiMacro macro;
             macro.id = 7;
             macro.name = "启动";
             hmi.restricted_macros.push_back(macro);
         },
         prefix + "组态文件格式无效或读取失败（受限动作宏 第 1 条）"},
        {"widget far down a long list",
         [](FileModel& hmi) {
             while (hmi.widgets.size() < 700) {
                 // Each copy gets its own id, so the list is valid until one record is spoiled.
                 HmiWidget copy = hmi.widgets.front();
                 copy.id = hmi.next_widget_id++;
                 hmi.widgets.push_back(copy);
             }
             // Index 599 is reported as record 600: positions in the message count from one.
             hmi.widgets[599].clock_format.clear();
         },
         prefix + "组态文件格式无效或读取失败（控件 第 600 条）"},
        {"tag text beyond its limit", [](FileModel& hmi) { hmi.tags.front().text_value.assign(4097, 'x'); },
         prefix + "变量编号重复或数据类型/数值无效（变量 编号 " + std::to_string(hmi_->tags.front().id) + "「" +
             hmi_->tags.front().name + "」）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the change and applied again at the end of the round, so the cases do not
        // pile up in one model.
        const ProjectSnapshot before = hmi_->CaptureSnapshot();
        c.change(*hmi_);
        EXPECT_EQ(SaveRefused(), c.message);
        // SaveRefused saves with history switched on, so this shows that the refusal comes before
        // a version is kept.
        EXPECT_FALSE(std::filesystem::exists(folder_ / "p.history"));
        hmi_->ApplySnapshot(before);
    }
}

TEST_F(SaveRefusal, MissingImage) {
    hmi_->widgets.front().image_path = "missing.png";
    // The path is quoted just as the model holds it.
    EXPECT_EQ(SaveRefused(), "图片缺失、无法读取或超过32MB：missing.png");
}

// The save writes the text in the same pass that reads the records back; the file must still be
// the whole document, every key in its place and every record once.
TEST(Save, WritesTheSameTextAsTheWholeDocument) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    AddEverything(*hmi);
    for (int i = 0; i < 300; ++i) {
        HmiTag tag;
        tag.id = hmi->next_tag_id++;
        tag.name = "批量" + std::to_string(i);
        tag.source = kHmiSourceInternal;
        // Derived from the id, which keeps the addresses of the 300 tags distinct.
        tag.address = "LOCAL" + std::to_string(tag.id);
        hmi->tags.push_back(tag);
    }
    ASSERT_EQ(SaveTo(*hmi, folder / "p.hmi"), "");
    const std::unordered_map<std::string, std::string> references = {{"", ""}};
    // The expected text is made from the model after the save, so a save that altered the model
    // could also show up here.
    EXPECT_EQ(ReadText(folder / "p.hmi"), ProjectDocumentText(ProjectDocumentWriter(*hmi, hmi->access, references)));
}

// Records are written as text directly; the file must stay what the JSON library's dump of the
// whole document as values gives, byte for byte.
TEST(Save, WritesTheLibrarysDumpOfTheDocumentAsValues) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    AddEverything(*hmi);
    ASSERT_EQ(SaveTo(*hmi, folder / "p.hmi"), "");
    const std::unordered_map<std::string, std::string> references = {{"", ""}};
    // ordered_json keeps a key where it was first inserted, so filling the lists below does not
    // disturb the order that head() sets up.
    nlohmann::ordered_json document = ProjectDocumentWriter(*hmi, hmi->access, references).head();
    for (const HmiDevice& device : hmi->devices) document["devices"].push_back(DeviceToJson(device));
    for (const HmiTag& tag : hmi->tags) document["tags"].push_back(TagToJson(tag));
    for (const HmiPage& page : hmi->pages) document["pages"].push_back(PageToJson(page));
    for (const HmiWidget& widget : hmi->widgets) {
        // Widgets are converted from the copy combined with their master, unlike the other
        // records, which are converted as they stand.
        document["widgets"].push_back(WidgetToJson(hmi->CopyWidgetWithMaster(widget)));
    }
    for (const HmiAlarmRule& rule : hmi->alarms) document["alarms"].push_back(AlarmRuleToJson(rule));
    EXPECT_EQ(ReadText(folder / "p.hmi"), DumpProjectDocument(document));
}

TEST(Save, KeepsAHistoryVersionOnlyWhenReplacingAFile) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    // History is requested, but there is no earlier file to keep yet.
    ASSERT_EQ(SaveTo(*hmi, folder / "p.hmi", true), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "p.history"));
    const std::string first = ReadText(folder / "p.hmi");

    hmi->widgets.front().text = "第二版";
    ASSERT_EQ(SaveTo(*hmi, folder / "p.hmi", true), "");
    ASSERT_TRUE(std::filesystem::is_directory(folder / "p.history"));
    std::vector<std::filesystem::path> versions;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "p.history")) {
        versions.push_back(entry.path());
    }
    // Checked before front() is used, which would be undefined on an empty list.
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(ReadText(versions.front() / "p.hmi"), first);
    EXPECT_NE(ReadText(folder / "p.hmi"), first);
    EXPECT_EQ(Leftovers(folder, {"p.hmi", "p.history"}), std::vector<std::string>{});
}

TEST(Save, ImagesAreStoredAsAssetsWhileTheModelKeepsItsReferences) {
    ScratchFolder source;
    // The save is expected to succeed with these bytes, so it does not depend on the content being
    // a real image. The upper-case extension matters further down.
    WriteText(source / "logo.PNG", "not really a png, but bytes all the same");
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    hmi->widgets.front().image_path = (source / "logo.PNG").string();
    hmi->pages.front().background_image = (source / "logo.PNG").string();

    ScratchFolder target;
    ASSERT_EQ(SaveTo(*hmi, target / "line.hmi"), "");
    EXPECT_EQ(hmi->widgets.front().image_path, (source / "logo.PNG").string());
    const auto document = nlohmann::ordered_json::parse(ReadText(target / "line.hmi"));
    const std::string stored = document["widgets"][0]["image_path"];
    // rfind with position 0 can only match at the start, which makes this a prefix test.
    EXPECT_EQ(stored.rfind("line.assets/", 0), 0u) << stored;
    EXPECT_EQ(stored.substr(stored.size() - 4), ".png");
    // Widget and page name the same source file and must end up with the same stored reference.
    EXPECT_EQ(document["pages"][0]["background_image"], stored);
    EXPECT_TRUE(std::filesystem::is_regular_file(target / stored));

    // Opened again, the stored reference resolves against the project's folder.
    auto opened = NewFileModel();
    std::string error;
    ASSERT_TRUE(OpenFile(opened, target / "line.hmi", error)) << error;
    EXPECT_EQ(opened->widgets.front().image_path, stored);
    // This save starts from the relative reference instead of the source path and must arrive at
    // the same name again.
    ASSERT_EQ(SaveTo(*opened, target / "line.hmi"), "");
    EXPECT_EQ(nlohmann::ordered_json::parse(ReadText(target / "line.hmi"))["widgets"][0]["image_path"], stored);
}

TEST(Save, FolderInTheWayOfTheTargetIsNotReplaced) {
    ScratchFolder folder;
    // The inner folder gives the obstacle some content whose survival can be checked.
    std::filesystem::create_directories(folder / "p.hmi" / "inside");
    auto hmi = NewFileModel();
    EXPECT_EQ(SaveTo(*hmi, folder / "p.hmi"), "组态文件替换失败，原文件未改动");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "p.hmi" / "inside"));
    // The temporary file must be gone even when the last step, the replacement, fails.
    EXPECT_EQ(Leftovers(folder, {"p.hmi"}), std::vector<std::string>{});
}

}  // namespace
