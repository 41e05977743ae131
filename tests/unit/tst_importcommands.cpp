// SPDX-License-Identifier: GPL-3.0-or-later

// The commands that replace the stored customers, without a window: clearing asks first and then empties the file
// and the view, and an import that stored lines shows the first page afresh.
#include "common/Clipboard.h"
#include "common/ImportWindow.h"
#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"
#include "view/CustomerFinder.h"
#include "view/ImportCommands.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window's title and page box, and a clipboard, as the commands see them: each text they set is recorded.
class FakeWindow final : public ImportWindow, public Clipboard {
public:
    QString clipboard;
    QStringList pages;
    QString text() override { return clipboard; }
    void setText(const QString& text) override { clipboard = text; }
    void setTitle(const QString&) override {}
    void showPage(const QString& pageText) override { pages << pageText; }
};

QStringList userNumbers(const QString& path) {
    return StoreFile::rowsOf(path, "SELECT userid FROM allusers ORDER BY id");
}

} // namespace

class TestImportCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void init() {
        m_path = m_dir.filePath(u"commands-%1.mdb"_s.arg(QLatin1String(QTest::currentDataTag())));
        QVERIFY(StoredUsers::add(m_path, 3));
        LocalStore store(m_path);
        QVERIFY(store.savePosition(2, 7));
    }

    void clearingAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QString>("position");
        QTest::newRow("no") << false << QStringList{u"U0"_s, u"U1"_s, u"U2"_s} << QStringList{} << QStringList{}
                            << u"2|7"_s;
        QTest::newRow("yes") << true << QStringList{} << QStringList{u"0"_s} << QStringList{Texts::cleared} << u"0|0"_s;
    }
    void clearingAsksFirst() {
        QFETCH(bool, yes);
        ScriptedDialogs dialogs;
        dialogs.answers = {yes};
        FakeWindow window;
        CustomerFinder finder(m_path);
        ImportCommands(dialogs, window, window, finder, m_path).clearAllCustomers();
        QCOMPARE(dialogs.asked(), QStringList{Texts::clearQuestion});
        QTEST(userNumbers(m_path), "users");
        QTEST(window.pages, "pages");
        QTEST(dialogs.told(), "told");
        QTEST(StoreFile::rowsOf(m_path, "SELECT gopage || '|' || goid FROM myconfig").value(0), "position");
    }

    // An import that stored lines has the box set to "0" and then "1": the first page is read afresh even where
    // the box showed page 1 already.
    void reportImportShowsTheFirstPage() {
        ScriptedDialogs dialogs;
        dialogs.answers = {false}; // keep the stored users
        FakeWindow window;
        window.clipboard = u"用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度\r\nU9\t九\t\t\t\t\r\n"_s;
        CustomerFinder finder(m_path);
        ImportCommands(dialogs, window, window, finder, m_path).importCopiedReport();
        QCOMPARE(userNumbers(m_path), (QStringList{u"U0"_s, u"U1"_s, u"U2"_s, u"U9"_s}));
        QCOMPARE(window.pages, (QStringList{u"0"_s, u"1"_s}));
    }
};

QTEST_GUILESS_MAIN(TestImportCommands)
#include "tst_importcommands.moc"
