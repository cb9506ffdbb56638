#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The mapping holding an address, its bounds and whether it is advised for large pages, from the
// process's own map; all zero when no mapping holds it.
struct OwnMapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool advised_large = false;
};

inline OwnMapping OwnMappingOf(std::uintptr_t address) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    OwnMapping found;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long begin = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = address >= begin && address < end;
            if (inside) found = OwnMapping{begin, end, false};
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
                if (flag == "hg") found.advised_large = true;
            return found;
        }
    }
    return found;
}

inline bool AdvisedLarge(std::uintptr_t address) { return OwnMappingOf(address).advised_large; }
