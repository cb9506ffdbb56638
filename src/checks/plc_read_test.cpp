/*
 * Returns a read test to idle, stopping its private engine before releasing it.
 */
#include "checks/plc_read_test.h"

void HmiPlcReadTest::Reset() {
    if (engine) engine->Stop();
    engine.reset();
    active = false;
    standalone = false;
    device_id = 0;
    tag_id = 0;
    started_ns = 0;
    result.clear();
}
