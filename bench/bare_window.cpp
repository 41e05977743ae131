// SPDX-License-Identifier: GPL-3.0-or-later

// The yardstick for start-up: a bare Qt window of the same size, shown and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(332, 520);
    window.show();
    return QApplication::exec();
}
