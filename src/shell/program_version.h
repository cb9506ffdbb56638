#pragma once

// The program's version, as the build names it.
inline constexpr const char* kProgramVersion = RIDIDOD_VERSION;
