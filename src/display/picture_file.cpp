/*
 * Reads a whole file into memory; a short read or a byte beyond the expected size fails it, with
 * bytes possibly already overwritten.
 */
#include "display/picture_file.h"

#include <fstream>

bool ReadPictureFile(const std::filesystem::path& path, std::uintmax_t size, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.resize(static_cast<std::size_t>(size));
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    return file.peek() == std::ifstream::traits_type::eof();
}
