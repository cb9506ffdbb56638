#include "vision/vision_key_tables.h"

#include "model/records/enumerations.h"

bool HmiVisionKeyTables::Offers(int source, const std::string& key) const
{
    if (source == kHmiSourceVisionResult)
        return results.count(key) != 0;
    if (source == kHmiSourceVisionParameter)
        return parameters.count(key) != 0;
    return false;
}
