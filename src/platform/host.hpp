// The host as tests find it: each module of this layer keeps its process-wide state in structs
// of its own (the keyboard's, standard input's and output's, the system calls, the pending
// signals, the terminal's modes, the renderer's frames); this puts them all back as they are when
// the process starts. The signal handlers and the wake pipe, once installed, stay.
#pragma once

namespace sinedd::platform {

void resetHost();

}  // namespace sinedd::platform
