#pragma once

#include <string>

class HmiProjectModel;

// The checks of a model read from a file, as a whole: object caps first, then every record of
// alarm rules, restricted macros, devices, tags, pages and widgets in stored order (ids in range
// and unique per collection, values in range). Each collection's id counter is raised to one
// more than every id met. False with the message of the first failing collection; `record`, when
// given, then names the record at fault (empty for the object caps).
bool CheckProjectRecords(HmiProjectModel& hmi, std::string& error, std::string* record = nullptr);
