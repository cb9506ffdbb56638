#pragma once

#include <nlohmann/json.hpp>

#include "model/records/all_records.h"

// One JSON object per record, keys in the order of the project format. Runtime fields are never
// written, nor the tag and alarm ids of device and alarm-rule bindings. A non-finite number
// throws std::runtime_error.
//
// Image references are written as the record holds them: the project writer passes copies whose
// `image_path` / `background_image` already hold the stored asset reference.
nlohmann::ordered_json DeviceToJson(const HmiDevice& device);
nlohmann::ordered_json TagToJson(const HmiTag& tag);
nlohmann::ordered_json PageToJson(const HmiPage& page);
nlohmann::ordered_json LocalizedTextToJson(const HmiLocalizedText& entry);
nlohmann::ordered_json MacroToJson(const HmiMacro& macro);
nlohmann::ordered_json WidgetToJson(const HmiWidget& widget);
nlohmann::ordered_json AlarmRuleToJson(const HmiAlarmRule& rule);
nlohmann::ordered_json VisualMasterToJson(const HmiVisualMaster& master);

// The curves of a path as a sequence under `key` (one entry per curve record).
void WritePathCurves(nlohmann::ordered_json& object, const char* key, const HmiCustomPath& path);
// The holes of a path as a sequence under `key`; a hole is {points, curves}.
void WritePathHoles(nlohmann::ordered_json& object, const char* key, const HmiCustomPath& path);
