// Memory kept back for the end of a run that finds none left: the error's report, the files'
// last blocks and the terminal's restore still need a little.
#pragma once

namespace sinedd::platform {

// Takes the reserve from the system; false when not even that is there, and then the run can
// do nothing but say so.
bool holdMemoryReserve();

// Gives the reserve back for the run's last steps, once an allocation has failed.
void releaseMemoryReserve();

}  // namespace sinedd::platform
