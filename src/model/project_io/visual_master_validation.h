#pragma once

#include <string>

class HmiProjectModel;

// The masters of a model as a whole: count and id counter, unique ids and names, valid looks,
// and every widget link naming an existing master from a vector widget. Runs before a save and
// after a file is read; false with the message for the user.
bool ValidateVisualMasters(const HmiProjectModel& hmi, std::string& error);
