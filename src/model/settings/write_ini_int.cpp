/*
 * Forwards each call to the INI store with the section and file held in the object.
 */
#include "model/settings/write_ini_int.h"

#include "platform/ini_store.h"

void WriteIniInt::operator()(std::string_view key, int value) const {
    hmi::platform::WriteIniInteger(file, section, key, value);
}
