// SPDX-License-Identifier: GPL-3.0-or-later

// Prints the title of the window that Windows holds in the foreground, in UTF-8 (nothing when there is none). Under
// Wine that window takes the keys: Wine makes a window the foreground one only a moment after the X server gave it
// the focus, and until then keys still go to the one before. The Wine scenarios wait for this to name their box.
#include <cstdio>
#include <windows.h>

int main() {
    wchar_t title[512] = L"";
    if (HWND window = GetForegroundWindow())
        GetWindowTextW(window, title, static_cast<int>(sizeof title / sizeof title[0]));
    char utf8[2048];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, static_cast<int>(sizeof utf8), nullptr, nullptr);
    if (bytes > 1)
        std::fwrite(utf8, 1, static_cast<size_t>(bytes - 1), stdout);
    return 0;
}
