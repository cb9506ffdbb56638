#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A project holds at most this many recipes, each of at most this many items; a recipe id is at
// most the last one; a recipe's name and description, an item's unit and binding are at most this
// many bytes.
inline constexpr std::size_t kMaxRecipes = 128;
inline constexpr std::size_t kMaxRecipeItems = 256;
inline constexpr int kLastRecipeId = 2147483646;
inline constexpr std::size_t kMaxRecipeNameBytes = 128;
inline constexpr std::size_t kMaxRecipeDescriptionBytes = 1024;
inline constexpr std::size_t kMaxRecipeUnitBytes = 32;
inline constexpr std::size_t kMaxRecipeBindingBytes = 4096;

struct HmiRecipeItem {
    int tag = 0;
    int type = 1;
    double value = 0.0;
    double min = -32768.0;
    double max = 32767.0;
    std::string unit;
    std::string binding;
    double scale = 1.0;
    double offset = 0.0;

    // Converts the setpoint into the raw value of `type`; false when the device cannot hold it
    // exactly (integer types) or at all.
    bool ToRaw(double& raw) const;
    // The engineering value the device holds after writing `value`; a quiet NaN when ToRaw fails.
    double WrittenValue() const;
    bool IsValid() const;

    bool operator==(const HmiRecipeItem&) const = default;
};

struct HmiRecipe {
    int id = 1;
    std::string name = "新配方";
    std::string description;
    std::vector<HmiRecipeItem> items;

    bool operator==(const HmiRecipe&) const = default;
};
