/*
 * Takes an SVG from the file chooser to widgets in the project. RunSvgImport gets a path,
 * ReadSvgImportFile loads it within the size limit, and ImportEditableSvg changes the model; each
 * stage reports failure through the same vector_message.
 */
#include "editor/vector/svg_import_file.h"

#include <fstream>

#include "editor/editor_state.h"
#include "editor/vector/vector_host.h"
#include "editor/vector/vector_widget_operations.h"
#include "model/project/project_model.h"

namespace {

// Lowers ASCII letters by hand, independent of the locale. Only the last extension counts: "a.SVG"
// passes, "a.svg.png" does not.
bool HasSvgExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return extension == ".svg";
}

}  // namespace

bool ReadSvgImportFile(const std::filesystem::path& path, std::string& bytes, std::string& message) {
    if (!HasSvgExtension(path)) {
        message = "请选择SVG文件；位图不能直接转换成路径";
        return false;
    }
    if (std::filesystem::file_size(path) > kMaxSvgImportBytes) {
        message = "SVG超过256KB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "无法读取SVG文件";
        return false;
    }
    // Asks for one byte more than allowed, so a file that has grown past the limit shows up as too
    // long instead of being cut silently.
    bytes.assign(kMaxSvgImportBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here, so
    // only badbit counts as an error.
    if (in.bad()) {
        message = "SVG读取失败";
        return false;
    }
    // Drops the zero padding: a 1000-byte file leaves exactly 1000 bytes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxSvgImportBytes) {
        // The file grew after its size was checked.
        message = "SVG超过256KB";
        return false;
    }
    return true;
}

bool RunSvgImport(HmiProjectModel& model, hmi::EditorState& editor, hmi::VectorHost& host) {
    try {
        const std::filesystem::path path = host.ChooseSvgFile();
        if (path.empty()) return false;
        std::string bytes;
        if (!ReadSvgImportFile(path, bytes, editor.vector_message)) return false;
        // The success text gets its object count from the growth of the widget list.
        const std::size_t before = model.widgets.size();
        if (!hmi::ImportEditableSvg(model, editor, bytes, editor.vector_message)) return false;
        editor.vector_message =
            "已导入 " + std::to_string(model.widgets.size() - before) + " 个独立对象；可取消群组后分别编辑。";
        return true;
    } catch (const std::exception& e) {
        editor.vector_message = e.what();
        return false;
    }
}
