#include "app/MainWindow.h"
#include "app/Texts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Topmost windows and clipboard writes from a timer don't work for native Wayland clients: where an X server
    // is at hand too, the window runs on it.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(Texts::appTitle);
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    QApplication::setFont(font);

    MainWindow window;
    if (!window.load())
        return 1;
    window.show();
    return QApplication::exec();
}
