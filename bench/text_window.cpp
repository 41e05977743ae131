// SPDX-License-Identifier: GPL-3.0-or-later

// Yardsticks for start-up that show text and nothing else. Qt reads the font configuration and opens a font only
// when a window has text to show, which the bare window never does; these show what any window pays for that.
//   text_window          the bare window with one line of Chinese text in the program's font
//   text_window menus    a main window with the program's menu bar, one line of Chinese text and a line edit in
//                        the page box's serif font: the typefaces and menus the program cannot do without
#include "common/Texts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    QApplication::setFont(font);

    std::unique_ptr<QWidget> window;
    QWidget* client = nullptr;
    if (QCoreApplication::arguments().contains(QStringLiteral("menus"))) {
        auto* main = new QMainWindow;
        window.reset(main);
        for (const QString& title : {Texts::menuFile, Texts::menuSettings, Texts::menuHelp})
            main->menuBar()->addMenu(title);
        client = new QWidget;
        client->setFixedSize(332, 497);
        main->setCentralWidget(client);
        auto* box = new QLineEdit(QStringLiteral("20000"), client);
        QFont serif;
        serif.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                           QStringLiteral("Noto Sans CJK SC")});
        serif.setPointSize(12);
        box->setFont(serif);
        box->setGeometry(96, 424, 41, 19);
    } else {
        window = std::make_unique<QWidget>();
        window->setFixedSize(332, 520);
        client = window.get();
    }
    window->setWindowTitle(QStringLiteral("text"));
    auto* line = new QLabel(QStringLiteral("一行中文文字"), client);
    line->move(16, 16);
    window->show();
    return QApplication::exec();
}
