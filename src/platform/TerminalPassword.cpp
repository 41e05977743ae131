// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/TerminalPassword.h"

#include <iostream>
#include <string>

#if defined(Q_OS_UNIX)
#include <termios.h>
#include <unistd.h>
#endif

namespace {
#if defined(Q_OS_UNIX)
// Echo off for as long as it lives, and back on whatever happens.
class EchoOff final {
public:
    EchoOff() {
        m_active = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};
#else
// No echo control here: the line is read as typed.
struct EchoOff {};
#endif
} // namespace

std::optional<QString> TerminalPassword::readPasswordFromTerminal() {
    std::string line;
    {
        const EchoOff quiet;
        if (!std::getline(std::cin, line))
            return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString password = QString::fromLocal8Bit(line);
    std::fill(line.begin(), line.end(), '\0');
    return password;
}
