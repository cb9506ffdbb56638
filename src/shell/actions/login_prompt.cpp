#include "shell/actions/login_prompt.h"

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"

void OpenLoginPrompt(RuntimeHmi& hmi) { hmi.runtime_state->login_prompt_requested = true; }
