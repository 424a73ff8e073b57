#pragma once

namespace kovra::native {

// Starts Tervala Kovra and returns the process's exit status once the event
// loop has ended: 0 when the last window closed or on "Quit"; start-up
// failures print their message and end the process with status 101.
int run();

}  // namespace kovra::native
