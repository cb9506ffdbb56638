/*
 * Only raises a request flag in the runtime state.
 */
#include "shell/actions/login_prompt.h"

#include "runtime/runtime_state.h"

void OpenLoginPrompt(hmi::RuntimeState& runtime) { runtime.login_prompt_requested = true; }
