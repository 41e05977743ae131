// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <memory>
#include <mutex>

class QTemporaryDir;

// FreeTDS checks a server's certificate only from a section of a freetds.conf, and finds that file through the
// environment variable FREETDSCONF. Changing the environment while other threads run is unsafe (a getenv on another
// thread may read what setenv has just freed), so the variable is set once, in main() before any thread starts, to
// a file in a folder only the operator can enter. The file is written afresh before each connection that needs it.
namespace FreeTdsConf {

// The file of this process: freetds-<pid>.conf in $XDG_RUNTIME_DIR/marvolen/ (made 0700 and checked to be the
// operator's alone), or in a private temporary folder (0700) where there is no such runtime folder or it can't be
// used. One file a process, so that two copies of the program with different settings don't read each other's. The
// file goes with the object, and the temporary folder with it.
class Place final {
public:
    Place();
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // Empty when no private folder could be had.
    QString path() const { return m_path; }

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_path;
};

// Tells the library which file FREETDSCONF names. main() calls it once, after setting the variable and before any
// thread starts; a test that connects with a CA file calls it in its initTestCase.
void use(const QString& path);
QString path();

// Held from writing the file to the end of the connection that reads it, so that no other connection of this
// process rewrites it in between.
std::mutex& connecting();

// Writes the file (a temporary file in its folder, renamed over it). False when no file was given to use(),
// FREETDSCONF names another (FreeTDS would read that one), or the file could not be written: nothing may connect
// then, since the certificate would go unchecked.
bool write(const QString& text);

} // namespace FreeTdsConf
