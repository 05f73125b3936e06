// Standard input, output and error closed when the program starts (tessal >&-): each one is
// taken up again by a descriptor that fails as a closed one does, so that nothing the program
// or its libraries open later (the terminal for the echo, the resize pipe) takes its number
// and receives what was meant for it.
#pragma once

namespace tessal {

// Call first in main, before anything opens a file. Descriptor 0, when closed, becomes
// /dev/null opened for writing only, so reading it fails; 1 and 2 become /dev/null opened for
// reading only, so writing them fails (EBADF, as before). A closed input is then input that
// has ended, a closed output an output that cannot be written, and a closed standard error
// still shows nothing.
void reserve_closed_standard_descriptors() noexcept;

}  // namespace tessal
