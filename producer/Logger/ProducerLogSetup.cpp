/*
 * Gathers the library's settings and starts the logger. Configuration file, callback and names
 * must precede the start, because the names are refused afterwards and the callback is handed over
 * only then.
 */
#include "Logger/ProducerLogSetup.h"

#include "Logger/NivraLog.h"
#include "Logger/ProducerLogFolder.h"
#include "Tools/InnerTool.h"

#include <sys/stat.h>

#include <string>

void LogLevelCallback(int nLevel, const char*, uint64_t) { NIVRA_LOG_SetLogLevel(nLevel); }

bool SetUpProducerLogger() {
    char configPath[LOG_CONFIG_PATH_SIZE] = {};
    GetLogConfig(configPath);
    struct stat info;
    if (stat(configPath, &info) == 0) {
        NIVRA_LOG_SetLogConfigFilePath(configPath);
    }
    NIVRA_LOG_RegisterLogLevelCallBack(LogLevelCallback, "CTI_LCLogLevel", 0);
    const std::string folder = ProducerLogFolderWord();
    if (folder.empty() || NIVRA_LOG_SetLogLocalConfig(folder.c_str(), "RUDIRIDCTI_LC") != 0) {
        return false;
    }
    NIVRA_LOG_SetLogLibraryName("NivraLCProducer.dll");
    if (NIVRA_LOG_InitLogger() != 0) {
        // Resets the settings a failed start leaves behind, so another attempt begins from the
        // defaults.
        NIVRA_LOG_DestroyLogger();
        return false;
    }
    return true;
}
