#include "model/project/project_model.h"

#include <iterator>
#include <system_error>

namespace {

constexpr std::uint32_t kDefaultFavoriteColors[] = {
    0xffffffffu, 0xff000000u, 0xff1b2b3bu, 0xff1683d8u, 0xff27ae60u, 0xffe6a23cu, 0xffe74c3cu,
    0xff8e44adu, 0xff3498dbu, 0xff1abc9cu, 0xff2c3e50u, 0xff7f8c8du, 0xffbdc3c7u, 0xfff1c40fu,
    0xffe67e22u, 0xffd35400u, 0xffc0392bu, 0xff16a085u, 0xff2980b9u, 0xff34495eu,
};

}  // namespace

HmiProjectModel::HmiProjectModel() {
    pages.emplace_back();
    favorite_colors.assign(std::begin(kDefaultFavoriteColors), std::end(kDefaultFavoriteColors));
}

HmiProjectModel::~HmiProjectModel() = default;

const HmiAccessConfig& HmiProjectModel::SavedAccess() const {
    static const HmiAccessConfig none;
    return none;
}

void HmiProjectModel::SetProjectFile(const std::filesystem::path& file) {
    // Absolute, so that the folder of a file named without one is still the folder it lies in;
    // and where its links lead, so that a project opened through a link finds its pictures, its
    // history and its side folders beside the file itself, as the launcher does.
    std::error_code error;
    const std::filesystem::path absolute = file.empty() ? file : std::filesystem::absolute(file, error);
    if (error || absolute.empty()) {
        project_file_ = file;
        return;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    project_file_ = error ? absolute.lexically_normal() : resolved;
}
