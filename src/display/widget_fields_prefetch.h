#pragma once

#include "model/records/widget_record.h"
#include "platform/memory_prefetch.h"

namespace hmi {

// Starts loading the fields drawing a widget's face reads, spread over its large record: the
// runtime's page and the designer's previews read them for every widget shown.
HMI_PREFETCH_INLINE void PrefetchDrawnFields(const HmiWidget& w) {
    const void* const fields[] = {&w.text,
                                  &w.display_condition_enabled,
                                  &w.style,
                                  &w.state_count,
                                  &w.state_foregrounds,
                                  &w.state_backgrounds,
                                  &w.vector_symbol,
                                  &w.show_unit,
                                  &w.input_open,
                                  &w.follow_theme,
                                  &w.x,
                                  &w.background};
    for (const void* field : fields) platform::PrefetchForReading(field, 1);
}

}  // namespace hmi
