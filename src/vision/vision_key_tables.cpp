/*
 * Tells which keys the latest vision snapshot offers to a tag, using tables that refer to the maps
 * in VisionState.
 */
#include "vision/vision_key_tables.h"

#include "model/records/enumerations.h"
#include "vision/vision_state.h"

bool HmiVisionKeyTables::Offers(int source, const std::string& key) const {
    if (source == kHmiSourceVisionResult) return results.count(key) != 0;
    if (source == kHmiSourceVisionParameter) return parameters.count(key) != 0;
    return false;
}

HmiVisionKeyTables VisionKeyTablesOf(const hmi::VisionState& state) {
    // Nothing is copied, so the state must outlive the result.
    return HmiVisionKeyTables{state.vision_result_values, state.vision_parameter_values, state.vision_epoch != 0};
}
