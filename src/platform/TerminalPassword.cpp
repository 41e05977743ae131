// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/TerminalPassword.h"

#include <iostream>
#include <string>

#if defined(Q_OS_UNIX)
#include <termios.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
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
#elif defined(Q_OS_WIN)
// The console's echo off for as long as it lives (nothing to do when input is not a console).
class EchoOff final {
public:
    EchoOff() {
        m_input = ::GetStdHandle(STD_INPUT_HANDLE);
        m_active = m_input != nullptr && m_input != INVALID_HANDLE_VALUE && ::GetConsoleMode(m_input, &m_saved) &&
                   ::SetConsoleMode(m_input, m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~EchoOff() {
        if (m_active)
            ::SetConsoleMode(m_input, m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE m_input = nullptr;
    DWORD m_saved = 0;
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
