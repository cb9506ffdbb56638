#include "shell/actions/login_prompt.h"

#include "app/runtime_hmi.h"

void OpenLoginPrompt(RuntimeHmi& hmi) { hmi.login_prompt_requested = true; }
