/*
 * Converts a project path and start mode to the text of a hand-over message and back. The sender
 * picks a letter with HandoverModeLetter and encodes with BuildHandoverText; the receiver checks
 * and decodes with ParseHandoverMessage, so the letters and the layout must stay the same on both
 * sides.
 */
#include "shell/entry/handover_message.h"

#include <string>

#include "shell/entry/utf16_text.h"

namespace {

char16_t UnitAt(std::span<const std::uint8_t> text, std::size_t unit) {
    return static_cast<char16_t>(text[unit * 2] | (text[unit * 2 + 1] << 8));
}

}  // namespace

char HandoverModeLetter(const StartupOptions& options) {
    // Locked is tested first and wins over editor. Auto start is carried only together with
    // locked; otherwise the letter does not show it.
    if (options.locked) return options.auto_start ? 'A' : 'L';
    return options.editor ? 'E' : 'R';
}

std::optional<std::vector<std::uint8_t>> BuildHandoverText(char letter, const std::filesystem::path& path) {
    auto path_units = Utf8ToUtf16(path.native());
    if (!path_units) return std::nullopt;
    std::u16string units;
    units += static_cast<char16_t>(letter);
    units += u'\n';
    units += *path_units;
    units += u'\0';
    // The limit covers the letter, line feed and zero too: 65536 bytes are 32768 units, leaving
    // 32765 for the path.
    if (units.size() * 2 > kHandoverMaxBytes) return std::nullopt;
    std::vector<std::uint8_t> text;
    text.reserve(units.size() * 2);
    // Low byte first, whatever the machine: letter E with path "/a" gives five units, or ten
    // bytes, beginning 45 00 0A 00.
    for (const char16_t unit : units) {
        text.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        text.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return text;
}

std::optional<HmiProjectSwitchRequest> ParseHandoverMessage(std::uint32_t identifier,
                                                            std::span<const std::uint8_t> text) {
    if (identifier != kHandoverIdentifier) return std::nullopt;
    // This must come before any UnitAt call, which checks no bounds: six bytes guarantee units 0,
    // 1 and a separate last one, and an even size leaves no half unit.
    if (text.size() < kHandoverMinBytes || text.size() > kHandoverMaxBytes || text.size() % 2 != 0) {
        return std::nullopt;
    }
    const std::size_t unit_count = text.size() / 2;
    if (UnitAt(text, unit_count - 1) != u'\0') return std::nullopt;
    if (UnitAt(text, 1) != u'\n') return std::nullopt;
    const char16_t letter = UnitAt(text, 0);
    if (letter != u'A' && letter != u'E' && letter != u'L' && letter != u'R') return std::nullopt;

    std::u16string path_units;
    for (std::size_t unit = 2; unit < unit_count && UnitAt(text, unit) != u'\0'; ++unit) {
        path_units += UnitAt(text, unit);
    }
    auto path = Utf16ToUtf8(path_units);
    if (!path) return std::nullopt;

    HmiProjectSwitchRequest request;
    // "R" leaves all three flags false, "L" sets locked alone, and "A" sets locked and auto start.
    request.editor = letter == u'E';
    request.locked = letter == u'L' || letter == u'A';
    request.auto_start = letter == u'A';
    request.path = std::move(*path);
    return request;
}
