// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

// The desktop's font configuration (on Linux, fontconfig's thirty-odd XML files) is read the first time a window
// needs a font, by the thread that builds the window: a quarter of the main thread's start-up. Read ahead on a thread
// of its own while Qt connects to the display, it is ready by the time the window needs it.
class FontConfigurationReader final {
public:
    using Read = void (*)();
    // What reads this desktop's configuration so that Qt finds it read (fontconfig's FcInit); none where Qt reads
    // no configuration of the desktop's.
    static Read desktopReading();

    // Starts reading at once, unless a platform plugin is still to take a variable out of the environment (see the
    // source): then start() starts it. A test hands in a reading of its own.
    explicit FontConfigurationReader(Read read = desktopReading());
    // Waits for a reading still under way.
    ~FontConfigurationReader();
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

    // Starts reading unless it has started already: call it once the application object exists.
    void start();
    // Returns once the configuration has been read (at once when no reading has started).
    void wait();

private:
    struct Reading;
    std::unique_ptr<Reading> m_reading;
};
