#pragma once

#include "editor/windows/string_table_list.h"

class HmiProjectModel;

namespace hmi {

// The window "字符串表": the workspace calls it in editing frames, inside the frame's edit
// transaction, and it draws while the model's string_table_open is set. Whoever opens it clears
// string_table_loaded. `changed` is set when the project changed.
void DrawStringTable(HmiProjectModel& model, bool& changed);

}  // namespace hmi

// The functions below are what its controls do.

// The list filter, kept for the whole process and across projects.
LocalizedListFilter& StringTableFilter();

// "运行显示语言": stores the language clamped to 0..1.
void SetRuntimeLanguage(HmiProjectModel& hmi, int language, bool& changed);

// "新增": one undo step; nothing at the id ceiling.
void AddStringTableEntry(HmiProjectModel& hmi, bool& changed);

// A change in one of the three fields: applied to the selected entry unless the key is empty or
// taken; typing is recorded by the surrounding edit transaction.
void ApplyStringTableEdit(HmiProjectModel& hmi, bool& changed);

// "删除当前条目": one undo step; refused while a widget refers to the entry.
void DeleteStringTableEntry(HmiProjectModel& hmi, bool& changed);
