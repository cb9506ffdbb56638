/*
 * Judges each picture reference by its path form alone, without reading the disk, and stops at the
 * first absolute one.
 */
#include "exchange/imported_pictures.h"

#include <filesystem>

namespace hmi::exchange {

std::string AbsolutePictureReference(const std::vector<std::string>& references) {
    for (const std::string& reference : references)
        if (std::filesystem::path(reference).is_absolute()) return reference;
    return {};
}

}  // namespace hmi::exchange
