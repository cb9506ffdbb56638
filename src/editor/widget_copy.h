#pragma once

#include "model/records/widget_record.h"

class HmiProjectModel;

// A widget copied for the clipboard or a copied page: the look of a linked visual master is
// written into it and every master or component link is dropped, so it stands alone.
HmiWidget DetachedWidgetCopy(const HmiProjectModel& model, const HmiWidget& widget);

// A copy placed as a new widget loses the bindings of its hidden direct-address tags (they are
// bound again for the new id) and the runtime state of an open inline input.
void ResetCopiedWidgetBindings(HmiWidget& widget);
