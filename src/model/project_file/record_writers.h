#pragma once

#include <cstddef>
#include <string>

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

// The same records appended to `text` as the compact text the JSON library gives for the values
// above, byte for byte. Also throws std::runtime_error for a text that is not valid UTF-8; the
// text may then hold part of the record.
void AppendRecordText(std::string& text, const HmiDevice& device);
void AppendRecordText(std::string& text, const HmiTag& tag);
void AppendRecordText(std::string& text, const HmiPage& page);
void AppendRecordText(std::string& text, const HmiWidget& widget);
void AppendRecordText(std::string& text, const HmiAlarmRule& rule);

// Bounds of the length of that compact text, found without writing it: texts, integers and whole
// numbers count exactly, any other number as its longest or its shortest text. Image references
// count as the record holds them.
std::size_t RecordTextBytesAtMost(const HmiDevice& device);
std::size_t RecordTextBytesAtMost(const HmiTag& tag);
std::size_t RecordTextBytesAtMost(const HmiPage& page);
std::size_t RecordTextBytesAtMost(const HmiWidget& widget);
std::size_t RecordTextBytesAtMost(const HmiAlarmRule& rule);
std::size_t RecordTextBytesAtMost(const HmiLocalizedText& entry);
std::size_t RecordTextBytesAtMost(const HmiVisualMaster& master);
std::size_t RecordTextBytesAtMost(const HmiMacro& macro);
std::size_t RecordTextBytesAtLeast(const HmiDevice& device);
std::size_t RecordTextBytesAtLeast(const HmiTag& tag);
std::size_t RecordTextBytesAtLeast(const HmiAlarmRule& rule);
std::size_t RecordTextBytesAtLeast(const HmiMacro& macro);
