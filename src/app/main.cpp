// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/QtTranslation.h"
#include "common/Texts.h"
#include "import/AreaPassword.h"
#include "import/FreeTdsConf.h"
#include "import/SecretStore.h"
#include "platform/Console.h"
#include "store/LocalStore.h"
#include "view/PageQuery.h"

#include <QApplication>
#include <QFile>
#include <future>

int main(int argc, char* argv[]) {
    // FreeTDS finds the freetds.conf that carries a CA file through the environment. The variable is set here, once,
    // before any thread exists (the command line's --check-server connects too); the file is written per connection.
    const FreeTdsConf::Place freetdsConf;
    if (!freetdsConf.path().isEmpty()) {
        qputenv("FREETDSCONF", QFile::encodeName(freetdsConf.path()));
        FreeTdsConf::use(freetdsConf.path());
    }

    Console::attachToParent();
    if (const auto status = CommandLine::run(argc, argv))
        return *status;

    // Topmost windows and clipboard writes from a timer don't work for native Wayland clients: where an X server
    // is at hand too, the window runs on it.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(Texts::appTitle);
    // Without it the boxes' own buttons are captioned by the program (see MessageBoxDialogs).
    QtTranslation::loadQtTranslation(app);
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    QApplication::setFont(font);

    // The store is read on a second thread while the window is built on this one; the window is shown only once
    // everything it shows has been read.
    auto opening = std::async(std::launch::async, PageQuery::readOpeningView, LocalStore::defaultPath());
    const std::unique_ptr<SecretStore> secrets = desktopSecretStore(AreaPassword::keychainService());
    MainWindow window(nullptr, QString(), secrets.get());
    if (!window.load(opening.get()))
        return 1;
    window.show();
    return QApplication::exec();
}
