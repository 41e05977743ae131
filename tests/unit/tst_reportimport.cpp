// The report import command on a real database file: the questions, what is stored, the counts and the messages.
#include "app/Texts.h"
#include "import/ReportImport.h"
#include "store/LocalStore.h"
#include "store/UserWriter.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString header = u"用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度"_s;

// The clipboard hands out its texts in turn, the last one for good; titles and page-box texts are recorded.
class FakeWindow final : public ReportWindow {
public:
    QStringList clipboard;
    QStringList titles;
    QStringList pages;
    int reads = 0;

    QString clipboardText() override {
        ++reads;
        return clipboard.size() > 1 ? clipboard.takeFirst() : clipboard.value(0);
    }
    void setTitle(const QString& title) override { titles << title; }
    void showPage(const QString& pageText) override { pages << pageText; }
};

QString report(const QStringList& lines, const QString& lineBreak = u"\r\n"_s) {
    return (QStringList{header} + lines).join(lineBreak) + lineBreak;
}

// Every stored user as "id|userid|username|bnumber|jing|wei|gongb|adress", in id order.
QStringList rows(const QString& path) {
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
        db.setDatabaseName(path);
        if (!db.open())
            return {u"cannot open"_s};
        QSqlQuery q(db);
        q.exec(
            u"SELECT id, userid, username, bnumber, jing, wei, gongb, ifnull(adress, '') FROM allusers ORDER BY id"_s);
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < 8; ++i)
                fields << q.value(i).toString();
            result << fields.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase(u"check"_s);
    return result;
}

QString journalMode(const QString& path) {
    QString mode;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"mode"_s);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        if (q.exec(u"PRAGMA journal_mode"_s) && q.next())
            mode = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(u"mode"_s);
    return mode;
}

QString execOn(const QString& path, const QString& sql) {
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"exec"_s);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        if (!q.exec(sql))
            error = q.lastError().text();
    }
    QSqlDatabase::removeDatabase(u"exec"_s);
    return error;
}

} // namespace

class TestReportImport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;
    int m_run = 0;

    // Three users stored, the saved position somewhere else than page 1, slot 0.
    void seed() {
        LocalStore store(m_path);
        QVERIFY(store.isOpen());
        UserWriter writer(store);
        for (const char* id : {"U1", "U2", "U3"})
            QVERIFY(
                writer.write(UserWrite{QString::fromLatin1(id), u"老"_s, u"旧"_s, u"1"_s, u"2"_s, u"老地址"_s, {}}));
        QVERIFY(writer.finish());
        QVERIFY(store.savePosition(7, 4));
        QCOMPARE(execOn(m_path, u"UPDATE allusers SET adress = 'kept' WHERE userid = 'U2'"_s), QString());
    }

    QString savedPosition() {
        LocalStore store(m_path);
        const auto position = store.savedPosition();
        if (!position || !*position)
            return u"none"_s;
        return u"%1,%2"_s.arg((*position)->gopage).arg((*position)->goid.value_or(-1));
    }

private Q_SLOTS:
    void init() { m_path = m_dir.filePath(u"configthis-%1.mdb"_s.arg(++m_run)); }

    void refusedTextTouchesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing on the clipboard") << QString() << Texts::reportNoText;
        QTest::newRow("all titles, no TAB")
            << u"用户编号 用户名称 资产编号 用户地址 经度 纬度\r\nU1 x"_s << Texts::reportBadHeader;
        QTest::newRow("a title missing") << u"用户编号\t用户名称\t资产编号\t用户地址\t经度\r\nU1"_s
                                         << Texts::reportBadHeader;
    }
    void refusedTextTouchesNothing() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {text};
        importCopiedReport(dialogs, window, m_path);
        QCOMPARE(dialogs.told(), QStringList{message});
        QVERIFY(dialogs.asked().isEmpty());
        QCOMPARE(window.reads, 1);
        QVERIFY(window.titles.isEmpty());
        QVERIFY(window.pages.isEmpty());
        QVERIFY(!QFile::exists(m_path)); // the database was never opened
    }

    void importIntoEmptyStore_data() {
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("CR LF") << u"\r\n"_s;
        QTest::newRow("LF only") << u"\n"_s;
    }
    void importIntoEmptyStore() {
        QFETCH(QString, lineBreak);
        {
            LocalStore store(m_path);
            QVERIFY(store.savePosition(7, 4));
        }
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {
            report({u"U1\t张三\tA1\t北京路1号\t116.123456\t39.654321"_s, u""_s, u"U2\t李四"_s}, lineBreak)};
        importCopiedReport(dialogs, window, m_path, 0);

        QVERIFY(dialogs.asked().isEmpty()); // nothing stored, nothing to ask
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(3)});
        QCOMPARE(rows(m_path),
                 (QStringList{u"1|U1|张三|A1|116.123456|39.654321|北京路1号|"_s, u"2|||||||"_s, u"3|U2|李四|||||"_s}));
        // Every line shows in the title when there is no throttle; the result stays.
        QCOMPARE(window.titles, (QStringList{u"1)U1张三A1 - 正在导入数据.."_s, u"2) - 正在导入数据.."_s,
                                             u"3)U2李四 - 正在导入数据.."_s, u"导入3"_s}));
        QCOMPARE(window.pages, (QStringList{u"0"_s, u"1"_s}));
        QCOMPARE(window.reads, 2);
        QCOMPARE(savedPosition(), u"1,0"_s);
        // The write-ahead log used while storing is folded back: the file is left as other programs expect it.
        QVERIFY(!QFile::exists(m_path + u"-wal"_s));
        QCOMPARE(journalMode(m_path), u"delete"_s);
    }

    void throttledTitleAlwaysEndsOnTheLastLine() {
        QStringList lines;
        for (int i = 1; i <= 2000; ++i)
            lines << u"U%1\t名%1"_s.arg(i);
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {report(lines)};
        importCopiedReport(dialogs, window, m_path, 60'000);
        // The first line shows at once, then nothing for a minute, except the last line.
        QCOMPARE(window.titles,
                 (QStringList{u"1)U1名1 - 正在导入数据.."_s, u"2000)U2000名2000 - 正在导入数据.."_s, u"导入2000"_s}));
        QCOMPARE(rows(m_path).size(), 2000);
    }

    void deleteQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("expected");
        // The report overwrites U2 and adds U9.
        QTest::newRow("Yes: the stored users go first") << true << QStringList{u"1|U2|新|||||"_s, u"2|U9|九|||||"_s};
        QTest::newRow("No: the stored users stay, U2 overwritten in place keeping id and adress")
            << false
            << QStringList{u"1|U1|老|旧|1|2|老地址|"_s, u"2|U2|新|||||kept"_s, u"3|U3|老|旧|1|2|老地址|"_s,
                           u"4|U9|九|||||"_s};
    }
    void deleteQuestion() {
        QFETCH(bool, yes);
        QFETCH(QStringList, expected);
        seed();
        ScriptedDialogs dialogs;
        dialogs.answers = {yes};
        FakeWindow window;
        window.clipboard = {report({u"U2\t新"_s, u"U9\t九"_s})};
        importCopiedReport(dialogs, window, m_path);
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[0].text, Texts::reportDeleteQuestion(3));
        QCOMPARE(dialogs.shown[0].title, Texts::reportDeleteTitle);
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(2)});
        QCOMPARE(rows(m_path), expected);
        QCOMPARE(savedPosition(), u"1,0"_s);
    }

    void linesAreThoseOfTheSecondReading() {
        seed();
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        FakeWindow window;
        // Changed while the question was open; the header check is not made again.
        window.clipboard = {report({u"U1\tx"_s}), u"no header\r\nU7\tq\r\n"_s};
        importCopiedReport(dialogs, window, m_path);
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(1)});
        QCOMPARE(rows(m_path), QStringList{u"1|||||||"_s});
    }

    void duplicatesAndTitleLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("count");
        QTest::newRow("one user number twice: one user with the later values")
            << report({u"U1\t先\tA"_s, u"U2\t二"_s, u"U1\t后"_s}) << QStringList{u"1|U1|后|||||"_s, u"2|U2|二|||||"_s}
            << 3;
        QTest::newRow("title line above the header: every line overwrites the user without a number")
            << u"某供电所用户报表\r\n"_s + report({u"U1\t一"_s, u"U2\t二"_s}) << QStringList{u"1|||||||"_s} << 3;
        QTest::newRow("header only: nothing imported, page box left alone") << header << QStringList{} << 0;
    }
    void duplicatesAndTitleLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(int, count);
        {
            LocalStore store(m_path);
            QVERIFY(store.savePosition(7, 4));
        }
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {text};
        importCopiedReport(dialogs, window, m_path);
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(count)});
        QCOMPARE(rows(m_path), expected);
        QCOMPARE(window.titles.last(), Texts::reportDoneTitle(count));
        QCOMPARE(window.pages, count > 0 ? (QStringList{u"0"_s, u"1"_s}) : QStringList());
        QCOMPARE(savedPosition(), u"1,0"_s);
    }

    void sqlMetacharactersStoredVerbatim() {
        const QStringList numbers{u"O'Brien"_s, u"'"_s,    u"x'; DROP TABLE allusers; --"_s,
                                  u"a\"b"_s,    u"%_"_s,   u"\\"_s,
                                  u"?1"_s,      u"𠀀𪚥😀"_s}; // beyond the basic plane, as rare names have
        QStringList lines;
        QStringList expected;
        for (int i = 0; i < numbers.size(); ++i) {
            lines << numbers[i] + u"\t名'"_s + QString::number(i);
            expected << u"%1|%2|名'%3|||||"_s.arg(i + 1).arg(numbers[i]).arg(i);
        }
        for (int run = 0; run < 2; ++run) { // the second run finds every one of them again
            ScriptedDialogs dialogs;
            dialogs.answers = {false};
            FakeWindow window;
            window.clipboard = {report(lines)};
            importCopiedReport(dialogs, window, m_path);
            QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(numbers.size())});
            QCOMPARE(rows(m_path), expected);
        }
    }

    void refusedDeletionImportsNothing() {
        seed();
        QCOMPARE(
            execOn(m_path, u"CREATE TRIGGER keep BEFORE DELETE ON allusers BEGIN SELECT RAISE(ABORT, 'kept'); END"_s),
            QString());
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        FakeWindow window;
        window.clipboard = {report({u"U9\t九"_s})};
        importCopiedReport(dialogs, window, m_path);
        // The operator asked for an empty list first: the report is not mixed into the old users.
        QCOMPARE(dialogs.told(), QStringList{Texts::storeWriteFailed});
        QCOMPARE(rows(m_path).size(), 3);
        QVERIFY(!rows(m_path).join(u' ').contains(u"U9"_s));
        QVERIFY(window.titles.isEmpty());
        QCOMPARE(savedPosition(), u"7,4"_s);
    }

    void refusedLineIsRolledBackAloneAndCounted() {
        {
            LocalStore store(m_path);
            QVERIFY(store.isOpen());
        }
        QCOMPARE(execOn(m_path, u"CREATE TRIGGER refuse BEFORE INSERT ON allusers WHEN NEW.userid = 'BAD' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s),
                 QString());
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {report({u"U1\t一"_s, u"BAD\t坏"_s, u"U3\t三"_s})};
        importCopiedReport(dialogs, window, m_path);
        QCOMPARE(dialogs.told(),
                 QStringList{Texts::reportDone(3) + u'\n' + Texts::reportNotStored(1) + Texts::storeWriteFailed});
        QCOMPARE(rows(m_path), (QStringList{u"1|U1|一|||||"_s, u"2|U3|三|||||"_s}));
        QCOMPARE(window.titles.last(), Texts::reportDoneTitle(3));
    }

    void unusableDatabaseIsReportedNotImported_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a database") << QByteArray("this is no database, just some text that fills a page. ")
                                        << Texts::storeDamaged;
    }
    void unusableDatabaseIsReportedNotImported() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.repeated(40));
        file.close();
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {report({u"U1\t一"_s})};
        importCopiedReport(dialogs, window, m_path);
        QCOMPARE(dialogs.told(), QStringList{message});
        QVERIFY(window.titles.isEmpty());
        QVERIFY(window.pages.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content.repeated(40)); // left untouched
    }

    void missingFolderIsReported() {
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {report({u"U1\t一"_s})};
        importCopiedReport(dialogs, window, m_dir.filePath(u"no-such-folder/configthis.mdb"_s));
        QCOMPARE(dialogs.told(), QStringList{Texts::storeCannotCreate});
        QVERIFY(window.titles.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReportImport)
#include "tst_reportimport.moc"
