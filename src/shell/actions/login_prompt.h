#pragma once

namespace hmi {
struct RuntimeState;
}  // namespace hmi

// Opens the users and permissions page as the login prompt after a refusal for lack of role.
void OpenLoginPrompt(hmi::RuntimeState& runtime);
