// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>

// A password typed on the terminal, without echo where standard input is a terminal (POSIX termios, the Windows
// console); read as a
// plain line when input comes from a pipe. Nothing at the end of input.
namespace TerminalPassword {
std::optional<QString> readPasswordFromTerminal();
} // namespace TerminalPassword
