#pragma once

#include <exception>
#include <string>

inline constexpr const char* kUnreadableProject = "组态文件格式无效或读取失败";

// The user's word for the records of a file collection ("tags" gives "变量"); the key itself for
// one without a word.
std::string CollectionName(const std::string& key);

// The sentence for a file the reader gave up on, followed by the reader's reason in brackets:
// the line and column where the text is broken, or the collection and place of the record that
// was refused, and what was wrong.
std::string UnreadableProjectMessage(const std::exception& fault);
