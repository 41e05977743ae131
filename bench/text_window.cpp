// A second yardstick for start-up: the bare window with one line of Chinese text in the program's font, nothing
// else. Qt reads the font configuration and opens a font only when a window has text to show, which the bare
// window never does; this one shows what any window with a Chinese interface pays for that on this machine.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    QApplication::setFont(font);
    QWidget window;
    window.setWindowTitle(QStringLiteral("text"));
    window.setFixedSize(332, 520);
    QLabel label(QStringLiteral("一行中文文字"), &window);
    label.move(16, 16);
    window.show();
    return QApplication::exec();
}
