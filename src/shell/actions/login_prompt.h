#pragma once

class RuntimeHmi;

// Opens the users and permissions page as the login prompt after a refusal for lack of role.
void OpenLoginPrompt(RuntimeHmi& hmi);
