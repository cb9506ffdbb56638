/*
 * Reads a tag list file into rows and applies them to the project as one all-or-nothing import.
 * Reading touches only the file and can run on its own thread, while ImportTagList changes the
 * model and belongs on the caller's. ImportTagList makes every check first, including a trial
 * measure of the resulting project, and only then writes tags. A refusal met while reading travels
 * in TagList::error and is reported at import.
 */
#include <libxml/parser.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "editor/editor_windows_host.h"
#include "editor/project_caps.h"
#include "editor/tags/tag_import.h"
#include "editor/tags/tag_window.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"
#include "model/records/tag_record.h"

namespace fs = std::filesystem;

namespace {

// Only these two spellings choose the CSV reader; any other extension, ".Csv" included, goes to
// the XML reader.
bool IsCsvPath(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".csv" || extension == ".CSV";
}

// The whole file when it is readable and at most 16 MiB.
bool ReadTagFile(const fs::path& path, std::string& content, std::string& error) {
    std::error_code code;
    const std::uintmax_t size = fs::file_size(path, code);
    // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly the limit is accepted.
    if (code || size > kMaxTagFileBytes) {
        error = "标签文件不可读或超过16MB";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "标签文件打不开";
        return false;
    }
    content.resize(static_cast<std::size_t>(size));
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A short read means the file shrank or failed after it was measured; the rest of the buffer
    // would be zero bytes, not file content.
    if (file.gcount() != static_cast<std::streamsize>(content.size())) {
        error = "标签文件打不开";
        return false;
    }
    return true;
}

}  // namespace

TagList ReadTagList(const fs::path& path) {
    TagList list;
    std::string content;
    if (!ReadTagFile(path, content, list.error)) return list;
    // A view into `content`, which must live until parsing is done; the rows own their strings.
    const std::string_view text = WithoutByteOrderMark(content);
    if (IsCsvPath(path)) {
        // The result can be ignored: on failure the reader has cleared the rows and set
        // `list.error`.
        ReadTagCsv(text, list.rows, list.error);
        return list;
    }
    try {
        ParseTagXml(text, list.rows);
    } catch (const std::runtime_error& refused) {
        // Rows may have been added before the exception, and a refused list must hold none.
        list.rows.clear();
        list.error = refused.what();
    }
    return list;
}

std::future<TagList> StartReadingTagList(const fs::path& path) {
    // The XML reader's library sets itself up once, here on the calling thread, never on two at once.
    xmlInitParser();
    // The path is captured by value, since the caller's may be gone before the thread reads it.
    // The future waits for the thread when it is destroyed, so dropping it early blocks the
    // caller.
    return std::async(std::launch::async, [path] { return ReadTagList(path); });
}

bool hmi::ImportTagFile(HmiProjectModel& model, EditorWindowsHost& host, const fs::path& path, int device_id,
                        int& imported, std::string& error) {
    return ImportTagList(model, host, ReadTagList(path), device_id, imported, error);
}

bool hmi::ImportTagList(HmiProjectModel& model, EditorWindowsHost& host, TagList list, int device_id, int& imported,
                        std::string& error) {
    imported = 0;
    if (!host.EngineerSignedIn()) {
        error = "导入标签需要工程师或管理员登录";
        return false;
    }
    if (host.FindDevice(device_id) == nullptr) {
        error = "请先选择标签所属设备";
        return false;
    }
    // The sign-in and device checks come first, so their messages take precedence over a file
    // error.
    if (!list.error.empty()) {
        error = std::move(list.error);
        return false;
    }
    std::vector<HmiImportedTag>& rows = list.rows;
    if (rows.empty()) {
        error = "没有识别到标签。XML节点需包含 Name 与 Address/Symbol 属性；也可导入威纶通CSV标签库。";
        return false;
    }
    // The direct-address synchronisation would take such a tag for its own and remove it.
    for (const HmiImportedTag& row : rows) {
        if (IsDirectAddressTagName(row.name)) {
            error = ReservedTagNameMessage(row.name) + "，标签未导入";
            return false;
        }
    }
    // Every row uses an id, and the counter after the import must still be a valid id.
    if (static_cast<long long>(NextFreeId(model.next_tag_id, model.tags)) >
        HmiProjectModel::kMaxId - static_cast<long long>(rows.size())) {
        error = "标签编号已用尽";
        return false;
    }
    // The trial below advances its own copy of the counter, so a refusal leaves the model's
    // untouched.
    int next_tag_id = NextFreeId(model.next_tag_id, model.tags);
    // Uses the same rows, device and first id as the real import further down; a difference would
    // make the limits checked here meaningless.
    const TagImportFileChange change = ImportFileChange(model.tags, next_tag_id, device_id, rows);
    // A project past the cap could not be opened again, so the whole file is refused first.
    if (model.tags.size() + change.tags_added > kMaxProjectTags) {
        error = "导入后标签将达 " + std::to_string(model.tags.size() + change.tags_added) + " 个，超过工程上限 " +
                std::to_string(kMaxProjectTags) + " 个，标签未导入";
        return false;
    }
    if (const std::string refusal = ProjectFileGrowthRefusal(model, change.added, change.removed); !refusal.empty()) {
        error = "导入后" + refusal + "，将无法保存，标签未导入";
        return false;
    }
    // Must be built before the loop, which moves the names and type words out of the rows.
    std::string notice = UnrecognisedTypeWordsNotice(rows);
    // Set before the target is made, which counts on from the model's own field by reference.
    // Three usable rows starting at 10 leave it at 13.
    model.next_tag_id = next_tag_id;
    TagImportTarget target(model.tags.MutableAll(), model.next_tag_id, device_id);
    target.Reserve(rows.size());
    for (HmiImportedTag& row : rows)
        if (target.Upsert(std::move(row))) ++imported;
    model.MarkChanged(MaskOf(RecordCollection::Tags));
    // On success `error` carries the notice about unknown type words, or is empty, so callers must
    // judge by the return value and not by this text.
    error = std::move(notice);
    return true;
}
