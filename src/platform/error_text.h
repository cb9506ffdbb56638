#pragma once

#include <string>

namespace hmi::platform {

// The system's own text for an error number (errno), for messages and logs.
std::string ErrorText(int error_number);

}  // namespace hmi::platform
