// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where --version, --help and --check-server write. On Linux the program always has the terminal it was started
// from. A Windows program with a window gets no console of its own: it takes the console of the command prompt it
// was started from, if there is one, so that its output and the password prompt appear there.
namespace Console {
void attachToParent();
} // namespace Console
