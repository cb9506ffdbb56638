/*
 * Builds and recognises the names of hidden direct-address tags, and compares tags by their
 * settings. The maker and the recogniser share the same prefix and suffix constants, so a change
 * to one of these reaches both.
 */
#include "model/records/tag_record.h"

#include <algorithm>

namespace {

constexpr std::string_view kDirectPrefix = "@控件";
constexpr std::string_view kReadSuffix = "_读";
constexpr std::string_view kWriteSuffix = "_写";

// An explicit digit range ignores the locale and handles the negative chars that UTF-8 bytes may
// give; empty text is refused.
bool IsDecimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string DirectAddressTagName(int widget_id, bool write) {
    // Widget 12 gives "@控件12_写" for writing and "@控件12_读" for reading.
    return std::string(kDirectPrefix) + std::to_string(widget_id) + std::string(write ? kWriteSuffix : kReadSuffix);
}

bool IsDirectAddressTagName(std::string_view name) {
    if (!name.starts_with(kDirectPrefix)) return false;
    // Only this function's own view is shortened; the caller's name is untouched.
    name.remove_prefix(kDirectPrefix.size());
    // What remains between prefix and suffix must be digits alone: "@控件12_读" matches, "@控件_读" and
    // "@控件-3_读" do not.
    for (const std::string_view suffix : {kReadSuffix, kWriteSuffix})
        if (name.ends_with(suffix) && IsDecimal(name.substr(0, name.size() - suffix.size()))) return true;
    return false;
}

bool IsHiddenDirectAddressTag(const HmiTag& tag) {
    // Both conditions are needed: a marked tag that was renamed no longer counts, nor does an
    // unmarked one with a matching name.
    return tag.direct_address_hidden && IsDirectAddressTagName(tag.name);
}

std::string ReservedTagNameMessage(std::string_view name) {
    return "标签名称 " + std::string(name) + " 是直接地址控件隐藏变量的名称格式（@控件编号_读/_写），请换一个名称";
}

bool HmiTag::operator==(const HmiTag& other) const {
    // Written out by hand because runtime fields must not count as a change. A new setting added
    // to HmiTag has to be added here too, or edits to it go unnoticed by the comparison.
    return id == other.id && name == other.name && source == other.source && device_id == other.device_id &&
           address == other.address && symbol_path == other.symbol_path && group == other.group &&
           comment == other.comment && symbolic == other.symbolic && imported == other.imported &&
           function == other.function && value_type == other.value_type && writable == other.writable &&
           opc_array_index == other.opc_array_index && string_registers == other.string_registers &&
           string_byte_order == other.string_byte_order && string_encoding == other.string_encoding &&
           string_null_terminated == other.string_null_terminated && word_order == other.word_order &&
           scale == other.scale && offset == other.offset && on_change == other.on_change &&
           on_change_delta == other.on_change_delta;
}
