#pragma once

#include "model/records/widget_record.h"

namespace hmi {

// What one click action came to. Callers that report on several actions (a macro, a page
// event) need to tell an action carried out from one that refused itself.
enum class ActionOutcome { NotConfigured, Done, Refused };

// A toggle whose tag has no valid value has no next state to write.
inline constexpr const char* kUnknownStateToggleRefused = "状态未知（数据无效或尚未读取），切换命令未发送";

// The tag a click action writes: its own tag, else the widget's write tag.
inline int ClickActionTarget(const HmiWidget& widget) {
    if (widget.click_tag_id != 0) return widget.click_tag_id;
    return widget.same_rw ? widget.tag_id : widget.write_tag_id;
}

}  // namespace hmi
