#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/records/macro_step.h"

struct HmiTag {
    int id = 1;
    int value_type = 1;
    // Runtime, kept by the runtime engine; never written and not compared. Beside the id and type,
    // so that a pass over many tags (alarms, a page's widgets) reads each tag from one cache line.
    bool valid = true;
    double value = 0.0;
    std::string name = "变量1";
    int source = 0;
    int device_id = 0;
    std::string address = "D0";
    std::string symbol_path;
    std::string group;
    std::string comment;
    bool symbolic = false;
    bool imported = false;
    int function = 3;
    bool writable = false;
    int opc_array_index = -1;
    // Persisted for internal tags only.
    std::string text_value;
    int string_registers = 16;
    int string_byte_order = 0;
    int string_encoding = 0;
    bool string_null_terminated = true;
    int word_order = 0;
    double scale = 1.0;
    double offset = 0.0;
    HmiMacroStep on_change;
    double on_change_delta = 0.0;
    // One of the hidden tags the direct-address sync keeps behind a widget. Never saved: reading
    // a project sets it on each tag that the widget its name denotes holds in that direction, and
    // the sync sets it on the tags it makes. A user's tag never carries it.
    bool direct_address_hidden = false;

    // Runtime, kept by the runtime engine; never written and not compared.
    std::string status;
    int failures = 0;
    std::int64_t updated_ns = 0;
    // Milliseconds of the last read and write request; a fast device answers within a fraction.
    double read_elapsed_ms = 0.0;
    double write_elapsed_ms = 0.0;
    std::int64_t last_command_id = 0;

    // Id and every persisted setting except text_value: the current text of a string tag is a
    // value, not a setting. The hidden mark is not compared: reading the file gives it back.
    bool operator==(const HmiTag& other) const;
};

// The name of the hidden tag a direct-address widget keeps for one direction: "@控件", the
// widget id in decimal, then "_读" or "_写". No tag a user names may take it.
std::string DirectAddressTagName(int widget_id, bool write);
bool IsDirectAddressTagName(std::string_view name);
// A tag the direct-address sync owns and so may rewrite or remove: marked hidden and still under
// a hidden tag's name. A name alone never makes a tag the sync's: an older file may hold a
// user's tag so named.
bool IsHiddenDirectAddressTag(const HmiTag& tag);
// Why a user's tag may not carry the name.
std::string ReservedTagNameMessage(std::string_view name);
