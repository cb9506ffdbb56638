#pragma once

#include <string>

class HmiProjectModel;
struct HmiWidget;

// An image widget drawing a built-in symbol or a custom path rather than an image file: the only
// kind a visual master may look after.
bool IsMasterVectorWidget(const HmiWidget& widget);

// The masters of a model as a whole: count and id counter, unique ids and names, valid looks,
// and every widget link naming an existing master from a vector widget. Runs before a save and
// after a file is read; false with the message for the user.
bool ValidateVisualMasters(const HmiProjectModel& hmi, std::string& error);
