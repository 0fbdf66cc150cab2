#pragma once

#include <string>

namespace platform {

// The folder of the running program file, ending with '/'; empty when the
// kernel does not say where the program lies.
std::string ProgramFolder();

} // namespace platform
