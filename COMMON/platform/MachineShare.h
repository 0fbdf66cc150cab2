#pragma once

namespace platform {

// The processors this process may run on (its affinity, as `taskset` sets
// it), at least 1.
int UsableCores();

// Lowers this process's processor and disk priority, and so that of every
// child it starts after: work in the background that fills every core leaves
// the desktop room to answer at once. Never raises a priority already lower.
void LowerToBackgroundPriority();

} // namespace platform
