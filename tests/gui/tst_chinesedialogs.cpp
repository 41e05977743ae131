// SPDX-License-Identifier: GPL-3.0-or-later

// The program's own boxes speak Chinese on their buttons: with Qt's Simplified-Chinese translation loaded as at
// start-up, and with captions of their own where that translation is not installed. Real boxes, read while open.
#include "app/MessageBoxDialogs.h"
#include "app/QtTranslation.h"
#include "common/Texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace {

// The captions of the open box's buttons, mnemonics dropped, in the order the box lays them out; the box is then
// closed by its last button.
QStringList captionsOfTheOpenBox(const std::function<void()>& open) {
    QStringList captions;
    // Owned here, so neither can fire into a later box.
    QTimer read;
    read.setSingleShot(true);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&read, &QTimer::timeout, qApp, [&captions] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        QList<QAbstractButton*> buttons = box->findChild<QDialogButtonBox*>()->buttons();
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        for (QAbstractButton* button : buttons)
            captions << QString(button->text()).remove(QRegularExpression(u"\\(&.\\)"_s)).remove(u'&');
        buttons.last()->click();
    });
    QObject::connect(&guard, &QTimer::timeout, qApp, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close(); // never hang on a box the test failed to close
    });
    read.start(0);
    guard.start(5000);
    open();
    captions.sort();
    return captions;
}

} // namespace

class TestChineseDialogs : public QObject {
    Q_OBJECT

    QWidget m_window;
    MessageBoxDialogs m_dialogs{&m_window};

    void everyBoxSpeaksChinese() {
        QCOMPARE(captionsOfTheOpenBox([this] { m_dialogs.ask(Texts::exitQuestion, Texts::exitTitle); }),
                 (QStringList{u"否"_s, u"是"_s}));
        QCOMPARE(captionsOfTheOpenBox([this] { m_dialogs.tell(Texts::cleared); }), QStringList{u"确定"_s});
        QCOMPARE(captionsOfTheOpenBox([this] { m_dialogs.input(Texts::areaPrompt, Texts::areaPromptTitle, false); }),
                 (QStringList{u"取消"_s, u"确定"_s}));
        QCOMPARE(captionsOfTheOpenBox(
                     [this] { m_dialogs.input(Texts::areaPasswordPrompt, Texts::areaPasswordTitle, true); }),
                 (QStringList{u"取消"_s, u"确定"_s}));
    }

    // A change of translation reaches the open windows as a posted event, which a box opened later would otherwise
    // take in its own event loop and re-caption its buttons with.
    static void languageChangeDelivered() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); }

    // Each test starts without Qt's translation, whichever ran before it.
    static void dropQtTranslation() {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        languageChangeDelivered();
    }

private Q_SLOTS:
    void initTestCase() { m_window.show(); }
    void init() { dropQtTranslation(); }

    // As on a machine without qt6-translations-l10n: the boxes caption their buttons themselves.
    void withoutQtTranslation() {
        QVERIFY(!QtTranslation::qtSpeaksChinese());
        everyBoxSpeaksChinese();
    }

    // The Windows program is one file and carries Qt's translation inside it; on Linux it is Qt's, installed.
    void translationFolder() {
#if defined(Q_OS_WIN)
        QCOMPARE(QtTranslation::translationsFolder(), u":/translations"_s);
#else
        QCOMPARE(QtTranslation::translationsFolder(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
#endif
    }

    // With Qt's own translation, loaded as main() loads it: the boxes, and Qt's other texts such as a text
    // box's context menu.
    void withQtTranslation() {
        QVERIFY2(QtTranslation::loadQtTranslation(*qApp), "qtbase_zh_CN.qm missing from Qt's translations folder");
        languageChangeDelivered();
        QVERIFY(QtTranslation::qtSpeaksChinese());
        everyBoxSpeaksChinese();
        QLineEdit edit(u"文字"_s);
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                items << action->text();
        QVERIFY2(std::any_of(items.cbegin(), items.cend(), [](const QString& t) { return t.contains(u"全选"_s); }),
                 qPrintable(items.join(u" | "_s)));
        QVERIFY2(std::none_of(items.cbegin(), items.cend(), [](const QString& t) { return t.contains(u"Select"_s); }),
                 qPrintable(items.join(u" | "_s)));
    }
};

QTEST_MAIN(TestChineseDialogs)
#include "tst_chinesedialogs.moc"
