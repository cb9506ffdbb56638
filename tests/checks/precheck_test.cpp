// The pre-run check over real files in a private folder: string-table completeness, the start
// page, image files and the vision binding, after the checker's own findings.
#include <gtest/gtest.h>

#include <fstream>

#include "checks/checked_project.h"
#include "support/temp_folder.h"

namespace {

// Shared by the two absolute-path cases, whose findings differ in what follows this warning.
const std::string kAbsoluteWarning = "资源使用绝对路径；请保存工程以打包为可迁移的相对资源";

// Gives each test its own folder with one picture in it and a project without findings, so
// whatever a test finds comes from what that test changed. The folder is declared before the
// project, so it is created first and removed last.
class Precheck : public testing::Test {
protected:
    Precheck() {
        // Relative resource paths are looked up from the folder of this project file, which is why
        // the assets folder is created beside it.
        project.SetProjectFile(folder.path() / "line1.hmi");
        std::filesystem::create_directories(folder.path() / "assets");
        std::ofstream(folder.path() / "assets" / "a.png") << "png";
    }

    // The returned reference points into the widget vector and may dangle after the next
    // push_back, so use it at once, as the vector symbol case does.
    HmiWidget& AddPicture(int id, const std::string& image_path) {
        HmiWidget picture;
        picture.id = id;
        picture.type = 9;
        picture.image_path = image_path;
        project.widgets.push_back(picture);
        return project.widgets.back();
    }

    TempFolder folder{"rididod-precheck"};
    CheckedProject project;
};

}  // namespace

TEST_F(Precheck, CleanProjectPassesAndTheWriteLockWarningDoesNotBlock) {
    EXPECT_EQ(project.Precheck(), std::vector<Finding>{});
    // Tag 2 belongs to a device, so making it writable brings the warning that writes stay locked.
    // Field 3 of a finding is its severity, and 1 marks a warning, not an error.
    project.tags[1].writable = true;
    const std::vector<Finding> findings = project.Precheck();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(std::get<3>(findings[0]), 1);
}

TEST_F(Precheck, StringTableEntriesMustBeUsedAndComplete) {
    // Entry 1 is used but lacks both languages and gives two warnings. Entry 2 is complete but
    // unused. Entry 3 lacks English and is used twice by one widget, yet it is reported once.
    project.localized_texts = {{1, "used", "", ""}, {2, "spare", "中", "en"}, {3, "start", "开始", ""}};
    project.widgets[0].text_resource_id = 1;
    HmiWidget vision;
    vision.id = 2;
    // Type 14 also counts as a vision widget. No vision project is bound here, so the connection
    // warning follows the string-table findings.
    vision.type = 14;
    vision.vision_start_text_resource_id = 3;
    vision.vision_stop_text_resource_id = 3;
    project.widgets.push_back(vision);
    EXPECT_EQ(
        project.Precheck(),
        (std::vector<Finding>{
            Warning("字符串表", "已使用条目缺少中文：used"), Warning("字符串表", "已使用条目缺少 English：used"),
            Warning("字符串表", "未被控件使用的条目：spare"), Warning("字符串表", "已使用条目缺少 English：start"),
            Warning("视觉连接",
                    "工程包含视觉图像或视觉启停控件，但尚未绑定视觉工程；HMI可独立运行，"
                    "相关控件会显示未绑定状态且不会发送命令")}));
}

TEST_F(Precheck, TheStartPageMustBeAPlainPage) {
    project.pages.push_back(HmiPage{});
    project.pages[1].id = 2;
    project.pages[1].name = "弹窗";
    project.pages[1].popup = true;
    // Page 2 exists but is a popup, while page 7 further down does not exist at all. The two cases
    // have messages of their own, so both need a test.
    project.current_page_id = 2;
    EXPECT_EQ(project.Precheck(),
              std::vector<Finding>{Error("页面", "当前启动页面必须是普通主页面，不能使用公共页或弹出页")});
    project.current_page_id = 7;
    EXPECT_EQ(project.Precheck(), std::vector<Finding>{Error("页面", "当前启动页面不存在")});
}

TEST_F(Precheck, AProjectWithoutWidgetsSaysSo) {
    // Without widgets nothing can use a text, so the complete entry is reported as unused in
    // addition to the warning about the empty project.
    project.widgets.clear();
    project.localized_texts = {{1, "title", "标题", "Title"}};
    EXPECT_EQ(project.Precheck(), (std::vector<Finding>{Warning("字符串表", "未被控件使用的条目：title"),
                                                        Warning("页面", "工程没有运行控件")}));
}

TEST_F(Precheck, ImageFilesAreLookedUpUnderTheProjectFolder) {
    const std::string absolute = (folder.path() / "assets" / "a.png").string();
    // Widgets 2 and 3 name the same existing file with either separator and give no finding.
    // Widget 4 leaves the project folder through a parent step and is refused for that.
    AddPicture(2, "assets\\a.png");
    AddPicture(3, "assets/a.png");
    AddPicture(4, "..\\shared\\a.png");
    // An absolute path to an existing file only warns. The next one is absolute as well but
    // missing, so it gets the warning and an error.
    AddPicture(5, absolute);
    AddPicture(6, "C:\\img\\a.png");
    // With a vector symbol set, the missing image file is not reported; widget 8 has the same path
    // without a symbol and shows the difference.
    AddPicture(7, "assets/missing.png").vector_symbol = 2;
    AddPicture(8, "assets/missing.png");
    // A folder stands where a picture is expected. It exists, but it is not a regular file, so it
    // is an error, and page findings come before those of the widgets.
    project.pages[0].background_image = "assets";
    EXPECT_EQ(project.Precheck(),
              (std::vector<Finding>{
                  Error("页面 #1", "工程图片须为当前用户或工程所有者的普通文件，不经链接，所在目录仅其可改：assets"),
                  Error("控件图片", "图片资源不能跨工程目录引用；请保存工程以打包资源", 4),
                  Warning("控件图片", kAbsoluteWarning, 5), Warning("控件图片", kAbsoluteWarning, 6),
                  Error("控件图片", "图片资源不存在或不可读", 6),
                  Error("控件图片", "工程图片资源不存在或不可读：assets/missing.png", 8)}));
}

// An invalid UTF-8 path used to end the whole check with an exception.
TEST_F(Precheck, PathsThatAreNotUtf8AreFindingsAndTheCheckCompletes) {
    AddPicture(2, "assets/\xC3\x28.png");
    // Type 13 is a vision widget, so the bound vision project is looked at too. Its path is also
    // invalid UTF-8 and must end as "not visible" instead of throwing.
    project.widgets[0].type = 13;
    project.widgets[0].vision_flow_id = 1;
    project.bound_vision_project = "/opt/vision/\xFF.vproj";
    EXPECT_EQ(project.Precheck(),
              (std::vector<Finding>{
                  Error("控件图片", "图片资源路径不是有效的UTF-8文本，无法查找该文件", 2),
                  Warning("视觉连接", "已绑定的视觉工程当前不可见；请确认本机路径或由视觉服务端提供数据")}));
}

TEST_F(Precheck, AVisibleVisionProjectIsAnyExistingPathAndOnlyVisionWidgetsAsk) {
    // The bound file is missing, but no widget needs vision yet, so there is nothing to report
    // until the type is changed below.
    project.bound_vision_project = (folder.path() / "missing.vproj").string();
    EXPECT_EQ(project.Precheck(), std::vector<Finding>{});
    project.widgets[0].type = 13;
    project.widgets[0].vision_flow_id = 1;
    EXPECT_EQ(project.Precheck(), std::vector<Finding>{Warning(
                                      "视觉连接", "已绑定的视觉工程当前不可见；请确认本机路径或由视觉服务端提供数据")});
    // Existence is all that is asked of the bound path, so even a folder satisfies it.
    project.bound_vision_project = (folder.path() / "assets").string();
    EXPECT_EQ(project.Precheck(), std::vector<Finding>{});
}

// The check runs as the account production runs as: a secured OPC UA device's file that this
// account cannot read is named with what to do, before production fails to connect.
TEST_F(Precheck, OpcUaSecurityFilesThisAccountCannotReadAreNamed) {
    const std::filesystem::path readable = folder.path() / "client.pem";
    std::ofstream(readable) << "pem";
    HmiDevice& device = project.devices[0];
    device.transport = kHmiTransportOpcUa;
    device.opc_security_mode = 1;
    device.opc_certificate = readable.string();
    // This file is never created, so it cannot be read, while the certificate and the trusted
    // server file share one that exists. The finding must therefore name the private key.
    device.opc_private_key = (folder.path() / "kept-elsewhere.key").string();
    device.opc_trusted_server = readable.string();
    project.tags[1].address = "ns=1;s=Line.Speed";
    // Other findings may appear beside the expected one, so the loop looks for an error whose
    // message begins with the key's path text instead of comparing the whole list.
    bool named = false;
    for (const Finding& finding : project.Precheck())
        named =
            named || (std::get<3>(finding) == 0 &&
                      std::get<2>(finding).find("OPC UA 客户端私钥 " + device.opc_private_key + " 当前系统用户") == 0);
    EXPECT_TRUE(named) << "the unreadable private key is an error of the check";
    device.opc_private_key = readable.string();
    // Once the key path is readable, no message may mention an OPC UA client file; findings on
    // other matters are left open.
    for (const Finding& finding : project.Precheck())
        EXPECT_EQ(std::get<2>(finding).find("OPC UA 客户端"), std::string::npos);
}

// Production copies and shows at most so many distinct pictures; the check refuses one more,
// counting a picture named twice, or by another spelling of its path, once.
TEST_F(Precheck, MorePicturesThanProductionShowsAreRefused) {
    const std::string refused = "超过生产运行可显示的 256 张";
    // Looks for an error containing the limit text and ignores the rest, so the many added
    // pictures cannot disturb the result with findings of another kind.
    const auto count_refused = [&] {
        bool found = false;
        for (const Finding& finding : project.Precheck())
            found = found || (std::get<3>(finding) == 0 && std::get<2>(finding).find(refused) != std::string::npos);
        return found;
    };
    // Exactly 256 distinct files, the highest number accepted. The widget ids run from 100 to 355,
    // clear of the fixture's widget 1 and of the ids from 400 used below.
    for (int n = 0; n < 256; ++n) {
        const std::string name = "assets/p" + std::to_string(n) + ".png";
        std::ofstream(folder.path() / name) << "png";
        AddPicture(100 + n, name);
    }
    // These two bring the picture widgets to 258, but they name p0 and p1 again with a backslash
    // and a "./" in front. The number of distinct files stays at 256, so nothing may be refused
    // yet.
    AddPicture(400, "assets\\p0.png");
    AddPicture(401, "./assets/p1.png");
    EXPECT_FALSE(count_refused());
    std::ofstream(folder.path() / "assets" / "one-more.png") << "png";
    // The 257th distinct file, and the first to go over the limit.
    AddPicture(402, "assets/one-more.png");
    EXPECT_TRUE(count_refused());
}
