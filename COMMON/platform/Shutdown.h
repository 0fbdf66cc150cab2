#pragma once

#include <string>

namespace platform {

// Asks the login manager to power the machine off. Answers true when the
// request was accepted; error (when given) receives the reason otherwise.
// The call returns at once; the shut-down happens afterwards.
bool RequestPowerOff(std::string* error = nullptr);

} // namespace platform
