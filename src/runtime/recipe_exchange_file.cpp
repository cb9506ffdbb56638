/*
 * Carries recipes between the project and a JSON file of their own. Export builds the document,
 * holds the target folder, checks what the target name already holds and then replaces it. Import
 * takes two calls: ReadRecipeFile parses into a separate list, and AppendImportedRecipes renumbers
 * and measures that list before the model changes. Exceptions raised below are turned into
 * returned text, except that CheckRecipeExportTarget throws and leaves the catching to its caller.
 */
#include "runtime/recipe_exchange_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "model/project_file/block_readers.h"
#include "model/project_file/block_writers.h"
#include "model/project_file/file_node.h"
#include "model/project_file/project_document.h"
#include "model/project_io/project_file_size.h"
#include "platform/file_commit.h"
#include "platform/held_folder.h"
#include "platform/own_file.h"

namespace {

bool ReadWhole(const std::filesystem::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool HasRecipeFormat(const FileNode& root) {
    const FileNode format = root["recipe_format"];
    // The type test comes first, so ToInt is reached only for an integer.
    return format.IsInt() && (format.ToInt() == 1 || format.ToInt() == 2);
}

// The recipe file's document, or nothing when the text is not JSON.
bool IsRecipeDocument(std::string&& bytes) {
    // The answer is a plain yes or no: text that does not parse and a document without an accepted
    // recipe_format both give false.
    try {
        const ParsedProjectDocument document = ParseProjectDocument(std::move(bytes));
        return HasRecipeFormat(FileNode(document.root()));
    } catch (const std::exception&) {
        return false;
    }
}

// What is at an export's target name, opened for reading without following a link.
class TargetFile {
public:
    // O_NOFOLLOW makes a symbolic link at the name fail with ELOOP, and O_NONBLOCK keeps the open
    // from waiting when the name is a FIFO without a writer. The name is resolved from the held
    // folder's descriptor, so it must be a bare file name: openat ignores the descriptor for an
    // absolute path.
    TargetFile(const hmi::platform::HeldFolder& folder, const std::string& name)
        : descriptor_(::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)),
          error_(descriptor_ < 0 ? errno : 0) {}
    ~TargetFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    // A copy would close the same descriptor a second time.
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    int descriptor() const { return descriptor_; }
    int error() const { return error_; }

private:
    // Must stay declared before error_: members are initialized in this order, and error_ reads
    // errno according to the result of the open.
    int descriptor_;
    int error_;
};

}  // namespace

void CheckRecipeExportTarget(const hmi::platform::HeldFolder& folder, const std::string& name) {
    // The comparison ignores case, so "A.JSON" passes. A file named just ".json" has no extension
    // by std::filesystem's rules and is refused.
    std::string extension = std::filesystem::path(name).extension().string();
    // Taking the character as unsigned char matters: std::tolower is undefined for negative
    // values, which the bytes of a non-ASCII name can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".json") throw std::runtime_error("配方导出请使用.json后缀");
    // Looked at through a descriptor opened in the held folder without following a link, never
    // through a path: what is checked is what the name holds, with or without /proc.
    const TargetFile target(folder, name);
    // Nothing exists under the name, so there is nothing to protect and the check ends here.
    if (target.error() == ENOENT) return;
    if (target.error() == ELOOP) throw std::runtime_error("目标是链接，禁止覆盖，请另取文件名");
    struct stat info {};
    // Other open errors land here too, and the descriptor test stops them before fstat. The size
    // is compared only once the target is known to be a regular file; exactly 4194304 bytes still
    // passes.
    if (target.descriptor() < 0 || ::fstat(target.descriptor(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxRecipeFileBytes)
        throw std::runtime_error("拒绝覆盖非配方文件");
    std::vector<char> bytes;
    // The cap is given again for the read, because the file may have grown since fstat.
    if (!hmi::platform::ReadAllOpen(target.descriptor(), bytes, kMaxRecipeFileBytes) ||
        !IsRecipeDocument(std::string(bytes.begin(), bytes.end())))
        throw std::runtime_error("目标不是配方文件，禁止覆盖工程或其它文件，请另取文件名");
}

std::string ExportRecipeFile(const std::filesystem::path& target, const std::vector<HmiRecipe>& recipes) {
    try {
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        document["recipe_format"] = 2;
        WriteRecipes(document, recipes);
        // Held from before the check to the replacement, and only a folder whose path no other
        // user can change: the file checked is the one replaced, in the folder chosen.
        const hmi::platform::HeldFolder folder = hmi::platform::HeldFolder::OpenChosen(
            target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
        if (!folder.IsOpen())
            return folder.error() == EPERM ? "所选文件夹的路径可被其他用户更改，未导出；请选择自己的文件夹"
                                           : "导出失败，原目标未修改";
        CheckRecipeExportTarget(folder, target.filename().string());
        std::string error;
        // Works on the same held folder and bare name that were just checked, so the path is not
        // resolved a second time.
        if (!hmi::platform::WriteFileReplacing(folder, target.filename().string(), DumpProjectDocument(document),
                                               error))
            return "导出失败，原目标未修改";
        return {};
    } catch (const std::exception& refusal) {
        return refusal.what();
    }
}

std::string ReadRecipeFile(const std::filesystem::path& source, std::vector<HmiRecipe>& imported) {
    try {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(source, error);
        // Thrown only to reach the catch below, which returns the system's description of the
        // error.
        if (error) throw std::filesystem::filesystem_error("file_size", source, error);
        // Tested before reading, so an oversized file is not loaded into memory.
        if (size > kMaxRecipeFileBytes) return "文件超过4MB";
        std::string bytes;
        if (!ReadWhole(source, bytes)) throw std::runtime_error("无法读取配方文件");
        // The lambda lets the document be initialized in place while a parser error is replaced by
        // one short text; the outer catch would otherwise show the parser's own wording.
        ParsedProjectDocument document = [&] {
            try {
                return ParseProjectDocument(bytes);
            } catch (const std::exception&) {
                throw std::runtime_error("不是配方文件");
            }
        }();
        const FileNode root(document.root());
        if (!HasRecipeFormat(root)) return "不是配方文件";
        const FileNode node = root["recipes"];
        // A node without entries gives an empty list without calling ReadRecipes, and counts as a
        // successful read.
        std::vector<HmiRecipe> read = node.empty() || node.size() == 0 ? std::vector<HmiRecipe>{} : ReadRecipes(node);
        // Assigned only after the whole list was read, which keeps the caller's list intact on
        // failure.
        imported = std::move(read);
        return {};
    } catch (const std::exception& refusal) {
        return refusal.what();
    }
}

std::string AppendImportedRecipes(HmiProjectModel& model, std::vector<HmiRecipe> imported, int& selected) {
    int& next_recipe_id = model.next_recipe_id;
    // With a cap of 128, importing 3 recipes into 126 refuses all three. The id test subtracts in
    // long long, so it cannot overflow near the top: for 3 recipes the next id may be at most
    // kLastRecipeId - 3.
    if (model.recipes.size() + imported.size() > kMaxRecipes ||
        static_cast<long long>(next_recipe_id) > kLastRecipeId - static_cast<long long>(imported.size()))
        return "配方数量超限";
    std::uintmax_t added = 0;
    int id = next_recipe_id;
    try {
        for (HmiRecipe& recipe : imported) {
            // Ids from the file are replaced, so they cannot collide with the project's. This
            // works on the function's own copy and comes before measuring, so the sizes include
            // the ids that will be stored.
            recipe.id = id++;
            added += RecordFileBytesAtMost(recipe);
        }
    } catch (const std::exception& refusal) {
        return std::string(refusal.what()) + "，配方未导入";
    }
    if (const std::string refusal = ProjectFileGrowthRefusal(model, added); !refusal.empty())
        return "此文件的配方使工程文件增加 " + std::to_string(added) + " 字节，导入后" + refusal +
               "，将无法保存，配方未导入";
    // The first change to the model; each refusal has returned before this point.
    next_recipe_id = id;
    std::vector<HmiRecipe>& recipes = model.recipes.MutableAll();
    for (HmiRecipe& recipe : imported) {
        // Ends as the id of the last recipe; an empty import leaves the selection as it was.
        selected = recipe.id;
        recipes.push_back(std::move(recipe));
    }
    return {};
}
