// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FontConfiguration.h"

#include <QtGlobal>
#include <system_error>
#include <thread>

struct FontConfigurationReader::Reading {
    Read read = nullptr;
    std::thread thread;
    bool started = false;
};

FontConfigurationReader::FontConfigurationReader(Read read)
    : m_reading(std::make_unique<Reading>()) {
    m_reading->read = read;
    // Qt's X11 platform takes DESKTOP_STARTUP_ID out of the environment while it connects (and a Wayland platform may
    // do the same with its activation token). fontconfig reads HOME, XDG_CONFIG_HOME and FONTCONFIG_FILE without Qt's
    // lock, and a variable taken out beside such a read can hide the next one from it: the user's own font settings
    // would be skipped. With either variable set, reading waits until the application object has been built.
    if (!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID") && !qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
        start();
}

FontConfigurationReader::~FontConfigurationReader() {
    wait();
}

void FontConfigurationReader::start() {
    if (m_reading->started || !m_reading->read)
        return;
    m_reading->started = true;
    try {
        m_reading->thread = std::thread(m_reading->read);
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads the configuration itself when the window needs it, as it would anyway.
    }
}

void FontConfigurationReader::wait() {
    if (m_reading->thread.joinable())
        m_reading->thread.join();
}
