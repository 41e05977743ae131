// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/QtTranslation.h"
#include "common/Texts.h"
#include "import/AreaPassword.h"
#include "import/AreaServerModule.h"
#include "import/FreeTdsConf.h"
#include "platform/Console.h"
#include "platform/FontConfiguration.h"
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

#if defined(Q_OS_UNIX)
    // Topmost windows and clipboard writes from a timer don't work for native Wayland clients: where an X server
    // is at hand too, the window runs on it. (On Windows both can be set too, by Wine started from a Wayland
    // desktop; the Windows program has its own platform only.)
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
#endif
    // Nothing here changes the environment from now on: the font configuration is read on a thread of its own while
    // Qt connects to the display, which is most of the application object's construction.
    FontConfigurationReader fontConfiguration;

    QApplication app(argc, argv);
    fontConfiguration.start();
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
    DesktopSecretStore secrets(AreaPassword::keychainService());
    // The window's first text needs the fonts: Qt would otherwise read the whole configuration a second time here.
    fontConfiguration.wait();
    MainWindow window(nullptr, QString(), &secrets);
    if (!window.load(opening.get()))
        return 1;
    window.show();
    return QApplication::exec();
}
