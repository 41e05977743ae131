// SPDX-License-Identifier: GPL-3.0-or-later

// The report import command on a real database file: the questions, what is stored, the counts and the messages.
#include "common/Texts.h"
#include "import/ReportImport.h"
#include "store/LocalStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The six column titles joined by TAB, with no line break of its own; report() pads every
// non-empty line to this many cells, and the "header only" rows use it alone as the whole
// clipboard text.
const QString header = u"用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度"_s;

// The clipboard hands out its texts in turn, the last one for good; titles and page-box texts are recorded.
class FakeWindow final : public ImportWindow, public Clipboard {
public:
    // Queue of texts that text() hands out: with several queued, each read removes the front one;
    // the last stays, so later reads keep returning it.
    QStringList clipboard;
    QStringList titles;
    QStringList pages;
    // Counts every clipboard read; the tests expect exactly one per import, so a second read would
    // fetch a different queued text.
    int reads = 0;

    QString text() override {
        ++reads;
        // Example: {"a", "b"} gives "a", then "b", then "b" again. An empty queue gives an empty
        // QString, because value(0) returns a default-constructed string.
        return clipboard.size() > 1 ? clipboard.takeFirst() : clipboard.value(0);
    }
    // Replaces the whole queue with the one text, dropping anything still queued.
    void setText(const QString& text) override { clipboard = {text}; }
    void setTitle(const QString& title) override { titles << title; }
    void showPage(const QString& pageText) override { pages << pageText; }
};

// The lines as they stand below the header, each ended by lineBreak.
QString rawReport(const QStringList& lines, const QString& lineBreak = u"\r\n"_s) {
    // Every line, the last included, is followed by lineBreak. Example: rawReport({"U1"}) gives
    // header + "\r\n" + "U1" + "\r\n". Lines are kept as given, so rawReport can build uneven
    // lines that report() would pad.
    return (QStringList{header} + lines).join(lineBreak) + lineBreak;
}

// A report as a spreadsheet copies it: a line that holds anything has the header's six cells, empty ones included.
QString report(const QStringList& lines, const QString& lineBreak = u"\r\n"_s) {
    // The padding counts TABs, not cells: "U2\t李四" has one TAB, so it gets 5 - 1 = 4 more and ends
    // with six cells. A line with five or more TABs gets none, and qMax keeps the count from going
    // negative.
    QStringList full;
    for (const QString& line : lines)
        full << (line.isEmpty() ? line : line + QString(qMax<qsizetype>(0, 5 - line.count(u'\t')), u'\t'));
    return rawReport(full, lineBreak);
}

// Every stored user as "id|userid|username|bnumber|jing|wei|gongb|adress", in id order; NULL as empty text.
QStringList rows(const QString& path) {
    // The report's address cell shows up in gongb, while adress holds only what was already
    // stored, such as the 'kept' set by seed(); the expected rows in the tests depend on this
    // column order.
    return StoreFile::rowsOf(path, "SELECT id, userid, username, bnumber, jing, wei, gongb, adress FROM allusers "
                                   "ORDER BY id");
}

// The line the final message adds for users stored with an empty longitude or latitude, the first five named.
QString emptyCoordinates(const QStringList& users, qint64 count = 0) {
    // A positive count overrides the list size, so a caller can name only the first five users but
    // report the true total. Example: five users with count 7 gives named 7, and the "more" flag
    // is true because 7 > 5.
    const qint64 named = count > 0 ? count : users.size();
    // Starts with a line break so that callers can append it directly after reportDone or another
    // message line.
    return u'\n' + Texts::coordinatesLine(Texts::coordinatesEmpty, named, users.mid(0, 5), named > 5);
}

QString journalMode(const QString& path) {
    const QStringList mode = StoreFile::rowsOf(path, "PRAGMA journal_mode");
    return mode.value(0);
}

} // namespace

// Every test opens the store at m_path afresh through LocalStore, ReportImport or StoreFile; none
// holds a connection across calls, so each scoped LocalStore is closed before the import opens the
// file.
class TestReportImport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Set by init() before each test function and each data row, so no row sees a database left by
    // another.
    QString m_path;
    // Makes each file name unique within the one temporary directory, which is removed only when
    // the test object is destroyed.
    int m_run = 0;

    // Three users stored, the saved position somewhere else than page 1, slot 0.
    void seed() {
        // Users U1..U3, each with name 老, asset 旧, coordinates 1 and 2, and 老地址 in the gongb
        // column. The "1|U1|老|旧|1|2|老地址|" expectations in deleteQuestion follow from this.
        QVERIFY(StoredUsers::add(m_path, 3, [](int i) {
            return UserWrite{u"U%1"_s.arg(i + 1), u"老"_s, u"旧"_s, u"1"_s, u"2"_s, u"老地址"_s, {}};
        }));
        LocalStore store(m_path);
        // A position other than page 1, slot 0, so a test can see whether the import reset it.
        QVERIFY(store.savePosition(7, 4));
        // Gives U2 a value the report never supplies; the "No" case of deleteQuestion then shows
        // that overwriting in place keeps it.
        QVERIFY(StoreFile::execOn(m_path, "UPDATE allusers SET adress = 'kept' WHERE userid = 'U2'"));
    }

    // Reads the position back through a new LocalStore after the import has finished with the
    // file.
    QString savedPosition() {
        LocalStore store(m_path);
        const auto position = store.savedPosition();
        // Either level of the returned value may be empty; both cases give "none", which no test
        // expects.
        if (!position || !*position)
            return u"none"_s;
        // A missing slot shows as -1, so "1,-1" would tell a page with no slot apart from "1,0".
        return u"%1,%2"_s.arg((*position)->page).arg((*position)->slot.value_or(-1));
    }

private Q_SLOTS:
    // QTest calls init() before every data row, so each row of a data-driven test gets a fresh,
    // not yet created file.
    void init() { m_path = m_dir.filePath(u"configthis-%1.mdb"_s.arg(++m_run)); }

    // Each text must be refused before the database is touched, which the test checks through the
    // file's absence.
    void refusedTextTouchesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing on the clipboard") << QString() << Texts::reportNoText;
        // Spaces in place of TABs: all six titles are present but not split into cells.
        QTest::newRow("all titles, no TAB")
            << u"用户编号 用户名称 资产编号 用户地址 经度 纬度\r\nU1 x"_s << Texts::reportBadHeader;
        // Only five titles; the latitude one is missing.
        QTest::newRow("a title missing") << u"用户编号\t用户名称\t资产编号\t用户地址\t经度\r\nU1"_s
                                         << Texts::reportBadHeader;
        // 用户编号 appears only inside the title line 用户编号报表 and as "用户编号 " with a trailing space, so
        // neither counts as the user-number cell.
        QTest::newRow("every title, but the user number's in no cell of its own")
            << u"用户编号报表\r\n用户编号 \t用户名称\t资产编号\t用户地址\t经度\t纬度\r\nU1"_s << Texts::reportBadHeader;
    }
    // A refused text shows only a message: no question, no title, no page box, and no database
    // file.
    void refusedTextTouchesNothing() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {text};
        ReportImport(dialogs, window, window, m_path).run();
        QCOMPARE(dialogs.told(), QStringList{message});
        QVERIFY(dialogs.asked().isEmpty());
        // Exactly one clipboard read, even when the text is refused.
        QCOMPARE(window.reads, 1);
        QVERIFY(window.titles.isEmpty());
        QVERIFY(window.pages.isEmpty());
        QVERIFY(!QFile::exists(m_path)); // the database was never opened
    }

    // The same report with Windows and Unix line breaks must give the same rows, titles and
    // messages.
    void importIntoEmptyStore_data() {
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("CR LF") << u"\r\n"_s;
        QTest::newRow("LF only") << u"\n"_s;
    }
    void importIntoEmptyStore() {
        QFETCH(QString, lineBreak);
        {
            // Opened in its own scope so that the store is closed before ReportImport opens the
            // same file.
            LocalStore store(m_path);
            QVERIFY(store.savePosition(7, 4));
        }
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {
            report({u"U1\t张三\tA1\t北京路1号\t116.123456\t39.654321"_s, u""_s, u"U2\t李四"_s}, lineBreak)};
        // The fifth argument of 0 is the title throttle; with 0, every line is shown in the title.
        ReportImport(dialogs, window, window, m_path, 0).run();

        QVERIFY(dialogs.asked().isEmpty()); // nothing stored, nothing to ask
        // The empty line has no cells at all: it is stored, and named as one to check.
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(3) + u'\n' + Texts::reportUnevenLines(1, {3}, false) +
                                             emptyCoordinates({Texts::coordinatesNoUserNumber, u"U2"_s})});
        QCOMPARE(rows(m_path),
                 (QStringList{u"1|U1|张三|A1|116.123456|39.654321|北京路1号|"_s, u"2|||||||"_s, u"3|U2|李四|||||"_s}));
        // Every line shows in the title when there is no throttle; the result stays.
        QCOMPARE(window.titles, (QStringList{u"1)U1张三A1 - 正在导入数据.."_s, u"2) - 正在导入数据.."_s,
                                             u"3)U2李四 - 正在导入数据.."_s, u"导入3"_s}));
        // The page box is set to "0" and then to "1" around the import, matching the saved
        // position of page 1, slot 0 checked below.
        QCOMPARE(window.pages, (QStringList{u"0"_s, u"1"_s}));
        QCOMPARE(window.reads, 1);
        QCOMPARE(savedPosition(), u"1,0"_s);
        // The write-ahead log used while storing is folded back: the file is left as other programs expect it.
        QVERIFY(!QFile::exists(m_path + u"-wal"_s));
        QCOMPARE(journalMode(m_path), u"delete"_s);
    }

    // 60'000 as the throttle means only the first and last lines reach the title within a
    // 2000-line import, followed by the result title.
    void throttledTitleAlwaysEndsOnTheLastLine() {
        QStringList lines;
        for (int i = 1; i <= 2000; ++i)
            lines << u"U%1\t名%1"_s.arg(i);
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {report(lines)};
        ReportImport(dialogs, window, window, m_path, 60'000).run();
        // The first line shows at once, then nothing for a minute, except the last line.
        QCOMPARE(window.titles,
                 (QStringList{u"1)U1名1 - 正在导入数据.."_s, u"2000)U2000名2000 - 正在导入数据.."_s, u"导入2000"_s}));
        QCOMPARE(rows(m_path).size(), 2000);
    }

    // The report holds U2 and U9 against the three users stored by seed().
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
        // The only answer queued; a second question would find none.
        dialogs.answers = {yes};
        FakeWindow window;
        window.clipboard = {report({u"U2\t新"_s, u"U9\t九"_s})};
        ReportImport(dialogs, window, window, m_path).run();
        // The delete question followed by the final message; nothing else is shown.
        QCOMPARE(dialogs.shown.size(), 2);
        // The question names the number of users already stored, 3 from seed().
        QCOMPARE(dialogs.shown[0].text, Texts::reportDeleteQuestion(3));
        QCOMPARE(dialogs.shown[0].title, Texts::reportDeleteTitle);
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(2) + emptyCoordinates({u"U2"_s, u"U9"_s})});
        QCOMPARE(rows(m_path), expected);
        QCOMPARE(savedPosition(), u"1,0"_s);
    }

    // The clipboard may change while the question is open (the copy chain's timers write to it): the text that was
    // checked is the text imported, and the clipboard is not read again.
    void checkedTextIsTheTextImported() {
        // seed() makes the store non-empty, so the delete question is asked and answered "Yes".
        seed();
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        FakeWindow window;
        // The second text stands for what the copy chain writes while the question is open;
        // importing it would store no U7 or U8.
        window.clipboard = {report({u"U7\t七"_s, u"U8\t八"_s}), u"110.0"_s};
        ReportImport(dialogs, window, window, m_path).run();
        // A single read proves that the text checked before the question is the one imported.
        QCOMPARE(window.reads, 1);
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(2) + emptyCoordinates({u"U7"_s, u"U8"_s})});
        QCOMPARE(rows(m_path), (QStringList{u"1|U7|七|||||"_s, u"2|U8|八|||||"_s}));
    }

    // Texts as spreadsheets copy them: title rows above the header, cells with a line break or TAB typed inside,
    // which Gnumeric copies unquoted and Excel and Calc quote. Every line is imported; the uneven ones are named in
    // the message.
    void spreadsheetCopies_data() {
        // Each fixture is read from disk as UTF-8 and imported after seed(), with the delete
        // question answered "Yes".
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("Calc, title rows")
            << u"report-calc-title-rows.txt"_s
            << QStringList{u"1|0301000001|陈一|ZC0001|110.359377|21.270708|广东省湛江市霞山区人民大道1号|"_s,
                           u"2|0301000002|林二|ZC0002|110.361204|21.268311|广东省湛江市霞山区 海滨路2号|"_s,
                           u"3|0301000003|黄三|ZC0003|110.357712|21.275126|广东省湛江市赤坎区中山路3号|"_s}
            << Texts::reportDone(3);
        // The expected rows show that an unquoted line break splits one user over two rows (3 and
        // 4, then 5 and 6), the tail's first cell being stored as a user number. A TAB inside a
        // cell shifts the later cells, so 麻章区6号 lands in the longitude column and that user is
        // named as not a number.
        QTest::newRow("Gnumeric, CR LF, LF and TAB inside cells")
            << u"report-gnumeric-broken-cells.txt"_s
            << QStringList{u"1|0302000001|张一|ZC1001|110.359377|21.270708|广东省湛江市霞山区1号|"_s,
                           u"2|0302000002|李二|ZC1002|110.361204|21.268311|广东省湛江市霞山区2号|"_s,
                           u"3|0302000003|王三|ZC1003|||广东省湛江市\r|"_s,
                           u"4|霞山区4号|110.357712|21.275126||||"_s,
                           u"5|0302000004|赵四|ZC1004|||广东省湛江市|"_s,
                           u"6|赤坎区5号|110.352001|21.271002||||"_s,
                           u"7|0302000005|钱五|ZC1005|麻章区6号|110.350003|广东省湛江市|"_s,
                           u"8|0302000006|孙六|ZC1006|110.348005|21.260006|广东省湛江市坡头区7号|"_s,
                           u"9|0302000007|周七|ZC1007|110.346007|21.255008|广东省湛江市遂溪县8号|"_s}
            << Texts::reportDone(9) + u'\n' + Texts::reportUnevenLines(5, {5, 6, 7, 8, 9}, false) +
                   emptyCoordinates({u"0302000003"_s, u"霞山区4号"_s, u"0302000004"_s, u"赤坎区5号"_s}) + u'\n' +
                   Texts::coordinatesLine(Texts::coordinatesNotNumber, 1, {u"0302000005"_s}, false);
        // Excel and Calc quote a cell that holds a line break; it stays one cell of one line, quotes included.
        QTest::newRow("Excel, CR LF, the header's coordinate titles on two lines")
            << u"report-excel-wrapped-header.txt"_s
            << QStringList{u"1|0303000001|陈一|ZC2001|110.359377|21.270708|广东省湛江市霞山区人民大道1号|"_s,
                           u"2|0303000002|林二|ZC2002|110.361204|21.268311|\"广东省湛江市霞山区\n海滨路2号\"|"_s,
                           u"3|0303000003|黄三|ZC2003|110.357712|21.275126|广东省湛江市赤坎区中山路3号|"_s}
            << Texts::reportDone(3);
        // The CR LF stays inside the quoted address, quotes included, even though the rows
        // themselves end in LF.
        QTest::newRow("Calc, LF rows, a CR LF inside a quoted address")
            << u"report-calc-crlf-in-cell.txt"_s
            << QStringList{u"1|0307000001|褚一|ZC6001|110.330001|21.230001|\"广东省湛江市\r\n赤坎区5号\"|"_s,
                           u"2|0307000002|卫二|ZC6002|110.330002|21.230002|广东省湛江市赤坎区6号|"_s}
            << Texts::reportDone(2);
    }
    // The message and rows differ per fixture, but the last title always shows the number of
    // stored rows.
    void spreadsheetCopies() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        seed();
        QFile file(QFINDTESTDATA(u"fixtures/"_s + fixture));
        QVERIFY(file.open(QIODevice::ReadOnly));
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        FakeWindow window;
        window.clipboard = {QString::fromUtf8(file.readAll())};
        ReportImport(dialogs, window, window, m_path).run();
        QCOMPARE(dialogs.told(), QStringList{message});
        QCOMPARE(rows(m_path), expected);
        // expected.size() is the stored count, because every fixture line becomes a row once the
        // old users are deleted.
        QCOMPARE(window.titles.last(), Texts::reportDoneTitle(expected.size()));
    }

    // Odd i gives two-cell lines, uneven and without coordinates; even i gives six cells with "j"
    // and "w" as coordinates, named as not numbers.
    void manyUnevenLinesAreCountedAndTheFirstFiveNamed() {
        QStringList lines;
        for (int i = 1; i <= 8; ++i)
            lines << (i % 2 ? u"U%1\tx"_s.arg(i) : u"U%1\tn\ta\tg\tj\tw"_s.arg(i));
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {u"标题\r\n"_s + rawReport(lines)};
        ReportImport(dialogs, window, window, m_path).run();
        QCOMPARE(dialogs.told(),
                 QStringList{Texts::reportDone(8) + u'\n' + Texts::reportUnevenLines(4, {3, 5, 7, 9}, false) +
                             emptyCoordinates({u"U1"_s, u"U3"_s, u"U5"_s, u"U7"_s}) + u'\n' +
                             Texts::coordinatesLine(Texts::coordinatesNotNumber, 4,
                                                    {u"U2"_s, u"U4"_s, u"U6"_s, u"U8"_s}, false)});
        lines << u"U9"_s << u""_s << u"U11\t\t"_s;
        ScriptedDialogs again;
        // rawReport leaves the lines unpadded, so each keeps its own cell count.
        window.clipboard = {rawReport(lines)};
        ReportImport(again, window, window, m_path).run();
        QCOMPARE(again.told(),
                 QStringList{Texts::reportDone(11) + u'\n' + Texts::reportUnevenLines(7, {2, 4, 6, 8, 10}, true) +
                             emptyCoordinates({u"U1"_s, u"U3"_s, u"U5"_s, u"U7"_s, u"U9"_s}, 7) + u'\n' +
                             Texts::coordinatesLine(Texts::coordinatesNotNumber, 4,
                                                    {u"U2"_s, u"U4"_s, u"U6"_s, u"U8"_s}, false)});
    }

    // Each kind on a line of its own below the count, only for stored users, each user with the values it ended with.
    void coordinatesThatCannotBeRightAreNamed() {
        {
            // Opening the store once creates the allusers table so that the trigger below can be
            // attached to it.
            LocalStore store(m_path);
            QVERIFY(store.isOpen());
        }
        // Any insert of user BAD is aborted, which makes exactly one line not stored.
        QVERIFY(StoreFile::execOn(m_path, "CREATE TRIGGER refuse BEFORE INSERT ON allusers WHEN NEW.userid = 'BAD' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // One line per kind: fine, empty longitude, full-width digits, refused, swapped, negative
        // longitude, then M1 twice, first with NULL and then fixed, and a comma as the decimal
        // mark. BAD and the first M1 are not named: BAD was never stored, and M1 ends with usable
        // values.
        const QStringList lines{
            u"G1\t好\tA\t址\t110.2\t21.2"_s, u"E1\t空\tA\t址\t\t21.2"_s,      u"N1\t字\tA\t址\t１１０.２\t21.2"_s,
            u"BAD\t拒\tA\t址\t\t"_s,         u"W1\t反\tA\t址\t21.2\t110.2"_s, u"O1\t外\tA\t址\t-110.2\t21.2"_s,
            u"M1\t改\tA\t址\tNULL\t21.2"_s,  u"M1\t改\tA\t址\t110.2\t21.2"_s, u"N2\t字\tA\t址\t110,2\t21.2"_s,
        };
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {rawReport(lines)};
        ReportImport(dialogs, window, window, m_path).run();
        // Names every user in the list and passes false for the "more" flag, since each list here
        // has fewer than six.
        const auto line = [](const QString& what, const QStringList& users) -> QString {
            return u'\n' + Texts::coordinatesLine(what, users.size(), users, false);
        };
        // The kinds come in a fixed order after the not-stored line: empty, not a number, swapped,
        // outside.
        QCOMPARE(dialogs.told(),
                 QStringList{Texts::reportDone(9) + u'\n' + Texts::reportNotStored(1) + Texts::storeWriteFailed +
                             line(Texts::coordinatesEmpty, {u"E1"_s}) +
                             line(Texts::coordinatesNotNumber, {u"N1"_s, u"N2"_s}) +
                             line(Texts::coordinatesSwapped, {u"W1"_s}) + line(Texts::coordinatesOutside, {u"O1"_s})});
        // Stored as given: nothing refused or changed for its coordinates.
        QCOMPARE(rows(m_path), (QStringList{u"1|G1|好|A|110.2|21.2|址|"_s, u"2|E1|空|A||21.2|址|"_s,
                                            u"3|N1|字|A|１１０.２|21.2|址|"_s, u"4|W1|反|A|21.2|110.2|址|"_s,
                                            u"5|O1|外|A|-110.2|21.2|址|"_s, u"6|M1|改|A|110.2|21.2|址|"_s,
                                            u"7|N2|字|A|110,2|21.2|址|"_s}));
    }

    // Each row starts from a stored position of 7,4, which every row expects to end as 1,0.
    void duplicatesAndTitleLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("noCoordinates");
        // U1 keeps id 1 but takes the later line's values, asset A included: the later empty asset
        // cell replaces it. The count is 3 because it counts lines, not users.
        QTest::newRow("one user number twice: one user with the later values")
            << report({u"U1\t先\tA"_s, u"U2\t二"_s, u"U1\t后"_s}) << QStringList{u"1|U1|后|||||"_s, u"2|U2|二|||||"_s}
            << 3 << QStringList{u"U1"_s, u"U2"_s};
        QTest::newRow("title line above the header is neither header nor data")
            << u"某供电所用户报表\r\n"_s + report({u"U1\t一"_s, u"U2\t二"_s})
            << QStringList{u"1|U1|一|||||"_s, u"2|U2|二|||||"_s} << 2 << QStringList{u"U1"_s, u"U2"_s};
        // With no data line the count is 0, no coordinates line follows, and the page box is never
        // set.
        QTest::newRow("header only: nothing imported, page box left alone")
            << header << QStringList{} << 0 << QStringList{};
    }
    void duplicatesAndTitleLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(int, count);
        QFETCH(QStringList, noCoordinates);
        {
            LocalStore store(m_path);
            QVERIFY(store.savePosition(7, 4));
        }
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {text};
        ReportImport(dialogs, window, window, m_path).run();
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(count) +
                                             (noCoordinates.isEmpty() ? QString() : emptyCoordinates(noCoordinates))});
        QCOMPARE(rows(m_path), expected);
        QCOMPARE(window.titles.last(), Texts::reportDoneTitle(count));
        // The page box gets "0" then "1" only when something was counted.
        QCOMPARE(window.pages, count > 0 ? (QStringList{u"0"_s, u"1"_s}) : QStringList());
        QCOMPARE(savedPosition(), u"1,0"_s);
    }

    // Quotes, a statement separator, LIKE wildcards, a backslash and a parameter marker, all
    // stored as plain user numbers; the name cell adds a quote of its own.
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
        // The second run answers "No" again and overwrites the same users in place, so ids and
        // rows come out identical.
        for (int run = 0; run < 2; ++run) { // the second run finds every one of them again
            ScriptedDialogs dialogs;
            dialogs.answers = {false};
            FakeWindow window;
            window.clipboard = {report(lines)};
            ReportImport(dialogs, window, window, m_path).run();
            QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(numbers.size()) + emptyCoordinates(numbers)});
            QCOMPARE(rows(m_path), expected);
        }
    }

    // The trigger aborts every delete, so the operator's "Yes" cannot be carried out.
    void refusedDeletionImportsNothing() {
        seed();
        QVERIFY(StoreFile::execOn(
            m_path, "CREATE TRIGGER keep BEFORE DELETE ON allusers BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        FakeWindow window;
        window.clipboard = {report({u"U9\t九"_s})};
        ReportImport(dialogs, window, window, m_path).run();
        // The operator asked for an empty list first: the report is not mixed into the old users.
        QCOMPARE(dialogs.told(), QStringList{Texts::storeWriteFailed});
        // The three seeded users remain and U9 was not added beside them.
        QCOMPARE(rows(m_path).size(), 3);
        QVERIFY(!rows(m_path).join(u' ').contains(u"U9"_s));
        QVERIFY(window.titles.isEmpty());
        // The position stays at 7,4: an import that stored nothing keeps it.
        QCOMPARE(savedPosition(), u"7,4"_s);
    }

    // Only the BAD line fails; the lines before and after it are kept.
    void refusedLineIsRolledBackAloneAndCounted() {
        {
            LocalStore store(m_path);
            QVERIFY(store.isOpen());
        }
        QVERIFY(StoreFile::execOn(m_path, "CREATE TRIGGER refuse BEFORE INSERT ON allusers WHEN NEW.userid = 'BAD' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {report({u"U1\t一"_s, u"BAD\t坏"_s, u"U3\t三"_s})};
        ReportImport(dialogs, window, window, m_path).run();
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(3) + u'\n' + Texts::reportNotStored(1) +
                                             Texts::storeWriteFailed + emptyCoordinates({u"U1"_s, u"U3"_s})});
        // U3 gets id 2, so the refused insert left no id in use.
        QCOMPARE(rows(m_path), (QStringList{u"1|U1|一|||||"_s, u"2|U3|三|||||"_s}));
        QCOMPARE(window.titles.last(), Texts::reportDoneTitle(3));
    }

    // An import that changed the file shows it, whatever it counted: the old users are never left on screen to be
    // copied. One that stored nothing says why, without the words of success, and still ends as an import does.
    void endsAsAnImportWhateverItStored_data() {
        // Both rows answer "Yes", so the seeded users are deleted even though nothing new is
        // stored.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refuseInserts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("count");
        // A header with no data reports success with a count of 0.
        QTest::newRow("header only, the old users deleted") << header + u"\r\n"_s << false << Texts::reportDone(0) << 0;
        // Every insert refused: only the write failure is told, yet the title still shows the
        // count of 2 lines.
        QTest::newRow("every line refused, the old users deleted")
            << report({u"U7\t七"_s, u"U8\t八"_s}) << true << Texts::storeWriteFailed << 2;
    }
    void endsAsAnImportWhateverItStored() {
        QFETCH(QString, text);
        QFETCH(bool, refuseInserts);
        QFETCH(QString, message);
        QFETCH(int, count);
        seed();
        if (refuseInserts)
            QVERIFY(StoreFile::execOn(
                m_path, "CREATE TRIGGER refuse BEFORE INSERT ON allusers BEGIN SELECT RAISE(ABORT, 'no'); "
                        "END"));
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        FakeWindow window;
        window.clipboard = {text};
        ReportImport(dialogs, window, window, m_path).run();
        QCOMPARE(dialogs.told(), QStringList{message});
        QCOMPARE(rows(m_path), QStringList{});
        QCOMPARE(window.titles.last(), Texts::reportDoneTitle(count));
        QCOMPARE(window.pages, (QStringList{u"0"_s, u"1"_s}));
        QCOMPARE(savedPosition(), u"1,0"_s);
    }

    // The next statement fills the table through a recursive CTE without going through the import.
    void usersBeyondTheLastPageAreMentioned() {
        {
            LocalStore store(m_path);
            QVERIFY(store.isOpen());
        }
        // One short of the last page's last user, then a report of two more.
        QVERIFY(StoreFile::execOn(m_path,
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 327669) "
                                  "INSERT INTO allusers (userid) SELECT 'S' || i FROM n"));
        // Answering "No" keeps the 327669 users. Adding N1 and N2 gives 327671, one past the last
        // page's last user, 327670, and the message names both numbers.
        ScriptedDialogs dialogs;
        dialogs.answers = {false};
        FakeWindow window;
        window.clipboard = {report({u"N1"_s, u"N2"_s})};
        ReportImport(dialogs, window, window, m_path).run();
        QCOMPARE(dialogs.told(), QStringList{Texts::reportDone(2) + emptyCoordinates({u"N1"_s, u"N2"_s}) + u'\n' +
                                             Texts::usersBeyondLastPage(327671, 327670)});
        // Within the last page: nothing said.
        ScriptedDialogs again;
        again.answers = {false};
        window.clipboard = {report({u"N1"_s})};
        // Deleting N2 leaves 327670 users after N1 is overwritten in place, which is within the
        // last page, so no extra line is expected.
        QVERIFY(StoreFile::execOn(m_path, "DELETE FROM allusers WHERE userid = 'N2'"));
        ReportImport(again, window, window, m_path).run();
        QCOMPARE(again.told(), QStringList{Texts::reportDone(1) + emptyCoordinates({u"N1"_s})});
    }

    // The text is repeated 40 times before being written, so the file is large enough to be read
    // as a database and found damaged.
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
        // This data is compared byte for byte after the import.
        file.write(content.repeated(40));
        file.close();
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {report({u"U1\t一"_s})};
        ReportImport(dialogs, window, window, m_path).run();
        QCOMPARE(dialogs.told(), QStringList{message});
        QVERIFY(window.titles.isEmpty());
        QVERIFY(window.pages.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content.repeated(40)); // left untouched
    }

    // The folder does not exist, so the database file cannot be created; the import stops before
    // any title is set.
    void missingFolderIsReported() {
        ScriptedDialogs dialogs;
        FakeWindow window;
        window.clipboard = {report({u"U1\t一"_s})};
        ReportImport(dialogs, window, window, m_dir.filePath(u"no-such-folder/configthis.mdb"_s)).run();
        QCOMPARE(dialogs.told(), QStringList{Texts::storeCannotCreate});
        QVERIFY(window.titles.isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestReportImport)
#include "tst_reportimport.moc"
