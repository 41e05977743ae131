// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Console.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <cstdio>
#include <windows.h>
#endif

void Console::attachToParent() {
#if defined(Q_OS_WIN)
    // Started from Explorer there is no console to attach to, and nothing is changed. A stream already redirected
    // (to a file or a pipe) stays where it was sent.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const auto reopen = [](DWORD which, const char* device, const char* mode, FILE* stream) {
        const HANDLE handle = ::GetStdHandle(which);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) == FILE_TYPE_UNKNOWN)
            return std::freopen(device, mode, stream) != nullptr;
        return true;
    };
    reopen(STD_OUTPUT_HANDLE, "CONOUT$", "w", stdout);
    reopen(STD_ERROR_HANDLE, "CONOUT$", "w", stderr);
    reopen(STD_INPUT_HANDLE, "CONIN$", "r", stdin);
#endif
}
