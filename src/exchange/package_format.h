#pragma once

#include <filesystem>
#include <string>

// Whether an archive is a zip and holds only folders and regular files, decided before any byte
// of it is unpacked: tar reads many formats, a package is a zip and nothing else.
namespace hmi::exchange {

// True when the file ends with a zip's end-of-central-directory record whose comment reaches
// exactly to the end and whose central directory lies before it.
bool EndsWithZipDirectory(const std::filesystem::path& zip);

// Checks tar's verbose listing (two -v, which adds its format report as the last line): the
// archiver read it as a zip without any compression filter around it, and every entry is a
// folder or a regular file. Links give "迁移包不能包含链接", devices, pipes and sockets
// "迁移包包含不允许的文件类型", anything else "迁移包格式或内容无效".
bool CheckPackageEntryKinds(const std::filesystem::path& verbose_listing, std::string& message);

}  // namespace hmi::exchange
