#pragma once

// What the system has counted for this process, one of its threads or its ended children.
#include <sys/resource.h>

struct ResourceCounts {
    // Processor time, user and system together, in seconds: on a loaded machine the cost of the
    // work whatever share of the processors it was given.
    double processor_seconds = 0.0;
    // Page faults served without reading from disk: each first touch of a page of memory, which on
    // a virtual machine costs a trip through the hypervisor, slower still when the machine is loaded.
    long minor_faults = 0;
    // Every page fault, minor and major.
    long page_faults = 0;
};

// `who` is RUSAGE_SELF, RUSAGE_THREAD or RUSAGE_CHILDREN.
inline ResourceCounts ResourceUsage(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt, usage.ru_minflt + usage.ru_majflt};
}
