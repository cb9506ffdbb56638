/*
 * Cuts the name to 15 bytes first, because pthread_setname_np refuses a longer one and changes
 * nothing.
 */
#include "platform/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace hmi::platform {

void NameCurrentThread(const char* name) {
    constexpr std::size_t kLongestName = 15;
    const std::string kept(name, std::min(std::strlen(name), kLongestName));
    pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace hmi::platform
