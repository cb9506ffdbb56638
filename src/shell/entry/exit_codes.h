#pragma once

// Exit codes of the workbench; the launcher reads 0, 65, 66 and 67 of a headless project check.
inline constexpr int kExitNormal = 0;              // normal end, check passed, or handed over
inline constexpr int kExitNoGraphicsDevice = 1;    // no graphics device or context can be created
inline constexpr int kExitDeveloperSwitch = 64;    // a developer switch was given
inline constexpr int kExitValidateNoProject = 65;  // --validate-project without a non-empty --project
inline constexpr int kExitProjectCannotOpen = 66;  // --validate-project: the project cannot be opened
inline constexpr int kExitProjectHasErrors = 67;   // --validate-project: the pre-run check found errors
inline constexpr int kExitHandOverRefused = 68;    // a second start: the running instance refused it
inline constexpr int kExitHandOverFailed = 69;     // a second start: the running instance did not answer
