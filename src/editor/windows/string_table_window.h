#pragma once

#include "editor/windows/string_table_list.h"

class RuntimeHmi;

// The window "字符串表" is RuntimeHmi::DrawStringTable(bool& changed): the workspace calls it in
// editing frames, inside the frame's edit transaction, and it draws while
// RuntimeHmi::string_table_open is set. Whoever opens it clears RuntimeHmi::string_table_loaded.
// The functions below are what its controls do.

// The list filter, kept for the whole process and across projects.
LocalizedListFilter& StringTableFilter();

// "运行显示语言": stores the language clamped to 0..1.
void SetRuntimeLanguage(RuntimeHmi& hmi, int language, bool& changed);

// "新增": one undo step; nothing at the id ceiling.
void AddStringTableEntry(RuntimeHmi& hmi, bool& changed);

// A change in one of the three fields: applied to the selected entry unless the key is empty or
// taken; typing is recorded by the surrounding edit transaction.
void ApplyStringTableEdit(RuntimeHmi& hmi, bool& changed);

// "删除当前条目": one undo step; refused while a widget refers to the entry.
void DeleteStringTableEntry(RuntimeHmi& hmi, bool& changed);
