#pragma once

#include "model/records/record_list_stamp.h"
#include "model/records/tag_record.h"

using TagListStamp = RecordListStamp<HmiTag>;
