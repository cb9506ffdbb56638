// Loads pictures as one program with two picture caches does (the workbench keeps the project's
// and the branding's): the files named on the command line go alternately to the two, each round
// a frame, until every one is shown or refused. Prints each picture's reason on a line of its own
// (empty when shown), then how far the process's peak memory (VmHWM) rose over the loads, in KiB,
// then the most the program's decode memory granted at once, in KiB.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "display/decode_memory.h"
#include "display/hmi_image_cache.h"
#include "support/counting_textures.h"

namespace {

long PeakKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    CountingTextures textures;
    HmiImageCache project(textures);
    HmiImageCache branding(textures);
    const long before = PeakKib();
    std::vector<std::string> reasons(static_cast<std::size_t>(argc - 1));
    for (bool loading = true; loading;) {
        loading = false;
        for (int i = 1; i < argc; ++i) {
            reasons[static_cast<std::size_t>(i - 1)] = (i % 2 == 1 ? project : branding).Load(argv[i]).error;
            loading = loading || reasons[static_cast<std::size_t>(i - 1)] == HmiImageCache::kLoadingMessage;
        }
        project.LoadsRunning();
        branding.LoadsRunning();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const std::string& reason : reasons) std::cout << reason << "\n";
    std::cout << PeakKib() - before << "\n";
    std::cout << (DecodeMemory::Program().peak_held() >> 10) << "\n";
    return 0;
}
