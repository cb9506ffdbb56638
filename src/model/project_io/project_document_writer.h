#pragma once

#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

class HmiProjectModel;
struct HmiAccessConfig;

// The whole project document of a model and its access configuration: the 26 top-level keys in file order, every widget with
// its master's current look, and every image reference replaced by its entry in
// `image_references` (model reference -> stored reference). Throws std::runtime_error for a
// recipe, trend or access block the file must not hold and for a number that is not finite,
// std::out_of_range for an image reference missing from the table.
nlohmann::ordered_json BuildProjectDocument(
    const HmiProjectModel& hmi, const HmiAccessConfig& access,
    const std::unordered_map<std::string, std::string>& image_references);
