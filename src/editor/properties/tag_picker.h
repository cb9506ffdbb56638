#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct HmiTag;

// The rules of the one tag binding control of the editor (RuntimeHmi::DrawTagPicker), kept apart
// from the drawing so the filter and the write refusal hold everywhere the picker is used.
namespace hmi {

inline constexpr const char* kTagPickerSources[] = {"全部", "内部变量", "视觉结果", "算子参数", "PLC设备"};
inline constexpr int kTagPickerSourceCount = 5;

// "内部变量", "视觉结果", "算子参数", "PLC设备", else "未知来源".
const char* TagSourceLabel(int source);

// The filter text prepared for a search over many tags: the searcher is built again only when
// the text changes, and the joined text buffer is reused from tag to tag.
class TagSearchText {
public:
    TagSearchText() = default;
    TagSearchText(const TagSearchText&) = delete;
    TagSearchText& operator=(const TagSearchText&) = delete;

    bool Contains(std::string_view text, std::string_view filter);
    std::string& Joined() { return joined_; }

private:
    std::string pattern_;
    std::optional<std::boyer_moore_horspool_searcher<std::string::const_iterator>> searcher_;
    std::string joined_;
};

// The source filter (0 all, k the tags of source k - 1) and the filter text as an exact,
// case-sensitive byte sequence of name, address, group and comment joined by single blanks.
bool TagPickerShows(const HmiTag& tag, int source_filter, std::string_view filter, TagSearchText& scratch);

// A write binding takes neither a read-only tag nor a vision result.
bool TagRefusedForWrite(const HmiTag& tag);

// name + "  [" + address + "] · " + type name + " · " + source label
std::string TagPickerItemLabel(const HmiTag& tag);

}  // namespace hmi
