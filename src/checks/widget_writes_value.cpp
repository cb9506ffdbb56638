/*
 * Tells whether a widget writes a value; an image does not, even with input_enabled or access_mode
 * set.
 */
#include "model/records/enumerations.h"
#include "model/records/widget_record.h"

bool HmiWidget::WritesValue() const {
    if (type == kHmiWidgetImage) return false;
    return type == kHmiWidgetNumericInput || type == kHmiWidgetButton || type == kHmiWidgetToggleSwitch ||
           input_enabled || access_mode != 0;
}
