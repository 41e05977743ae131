// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Runs this benchmark program again as a child process, so that a measurement's peak memory is its own: what the
// child printed, and its peak resident memory.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct SelfChild {
    QByteArray output;
    double peakMb = -1;
};

// Nothing when the child could not be run or did not end with status 0.
inline std::optional<SelfChild> runSelf(const QList<QByteArray>& arguments) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    std::vector<char*> argv{const_cast<char*>(self.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(self.constData(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    SelfChild child;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        child.output.append(buffer, n);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    child.peakMb = usage.ru_maxrss / 1024.0; // kilobytes on Linux
    return child;
}
