// Writes the sample project (the production-line overview) to the file named on the command line.
#include <cstdio>
#include <string>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/storage/backup_policy.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_project FILE\n");
        return 2;
    }
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.CreateSampleProject();
    std::string error;
    if (!hmi.SaveProject(argv[1], error, HmiBackupPolicy{})) {
        std::fprintf(stderr, "sample project not written: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
