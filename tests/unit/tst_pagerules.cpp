// SPDX-License-Identifier: GPL-3.0-or-later

// The page box's rules and what one run of the view reads: page numbers, the counter, the slot texts, and the page
// query on real files of 0, 1, 25 and 30 users.

#include "common/Texts.h"
#include "store/LocalStore.h"
#include "support/CommitBetween.h"
#include "support/StoreFile.h"
#include "support/StoredUsers.h"
#include "view/PageQuery.h"
#include "view/PageRules.h"

#include <QTemporaryDir>
#include <QTest>
#include <cfenv>

using namespace PageRules;
using namespace Qt::Literals::StringLiterals;

using OptPage = std::optional<qint16>;
// Registering the optional 16-bit page as a metatype lets it be a QTest data column and be fetched
// and compared like the other columns.
Q_DECLARE_METATYPE(OptPage)

class TestPageRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs each _data slot first to build a row table, then runs its partner once per row.
    void readsPageNumber_data();
    void readsPageNumber();
    void firstIndex_data();
    void firstIndex();
    void pagingButtons_data();
    void pagingButtons();
    void counter_data();
    void counter();
    void slotTextsShortenAndStripAddress_data();
    void slotTextsShortenAndStripAddress();
    void viewOnRealFiles_data();
    void viewOnRealFiles();
    void pageAndCounterFromOneState_data();
    void pageAndCounterFromOneState();
};

// Together these rows set the rule: blanks and tabs around the text are dropped, one sign is
// allowed, and a fraction is rounded half to even. The rounded value must fit in 16 bits, so
// 32767.4 gives 32767, while 32767.5 rounds to the even 32768 and gives none.
void TestPageRules::readsPageNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<OptPage>("page");
    // An empty optional means the text is not read as a page at all.
    const OptPage none;
    // In the C locale the point is the decimal separator and a comma is refused, as the digit
    // grouping row shows.
    const QString c = QStringLiteral("C");
    QTest::newRow("zero") << "0" << c << OptPage(0);
    QTest::newRow("one") << "1" << c << OptPage(1);
    QTest::newRow("blanks around") << "  12 " << c << OptPage(12);
    QTest::newRow("tab around") << "\t7\t" << c << OptPage(7);
    QTest::newRow("negative") << "-5" << c << OptPage(-5);
    QTest::newRow("plus sign") << "+3" << c << OptPage(3);
    QTest::newRow("1.4 rounds down") << "1.4" << c << OptPage(1);
    QTest::newRow("1.5 rounds to even 2") << "1.5" << c << OptPage(2);
    QTest::newRow("2.5 rounds to even 2") << "2.5" << c << OptPage(2);
    QTest::newRow("3.5 rounds to even 4") << "3.5" << c << OptPage(4);
    QTest::newRow("-2.5 rounds to even -2") << "-2.5" << c << OptPage(-2);
    // A fraction with no integer part still reads: .6 rounds to 1.
    QTest::newRow("fraction only") << ".6" << c << OptPage(1);
    QTest::newRow("trailing point") << "5." << c << OptPage(5);
    QTest::newRow("leading zeros") << "0007" << c << OptPage(7);
    QTest::newRow("16-bit top") << "32767" << c << OptPage(32767);
    QTest::newRow("16-bit top by rounding") << "32767.4" << c << OptPage(32767);
    QTest::newRow("rounds past the top") << "32767.5" << c << none;
    QTest::newRow("past the top") << "32768" << c << none;
    QTest::newRow("16-bit bottom") << "-32768" << c << OptPage(-32768);
    QTest::newRow("past the bottom") << "-32769" << c << none;
    QTest::newRow("huge") << "99999999999999999999" << c << none;
    QTest::newRow("empty") << "" << c << none;
    QTest::newRow("blanks only") << "   " << c << none;
    QTest::newRow("lone minus") << "-" << c << none;
    QTest::newRow("lone point") << "." << c << none;
    QTest::newRow("letters") << "abc" << c << none;
    QTest::newRow("digits then letters") << "12a" << c << none;
    QTest::newRow("blank inside") << "1 2" << c << none;
    QTest::newRow("two signs") << "--1" << c << none;
    // Exponents, hex, grouping and full-width digits are all refused, even where a looser number
    // parser might accept them.
    QTest::newRow("exponent") << "1e3" << c << none;
    QTest::newRow("hex") << "0x10" << c << none;
    QTest::newRow("digit grouping") << "1,000" << c << none;
    QTest::newRow("full-width digits") << "１２" << c << none;
    // With de_DE the comma is the decimal separator, so 2,5 means two and a half and rounds to the
    // even 2, while 2.5 becomes unreadable.
    QTest::newRow("German decimal comma") << "2,5" << QStringLiteral("de_DE") << OptPage(2);
    QTest::newRow("German: a point is no separator") << "2.5" << QStringLiteral("de_DE") << none;
}

// Every row is read under each of four floating-point rounding modes, so the half-to-even result
// cannot depend on the mode left by a caller.
void TestPageRules::readsPageNumber() {
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(OptPage, page);
    // Halves go to even whatever rounding mode the caller left behind, and that mode stays as it was.
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        // A non-zero return means the mode could not be set, and the row fails instead of testing
        // under the wrong mode.
        QCOMPARE(std::fesetround(mode), 0);
        const OptPage read = readPageNumber(text, QLocale(locale));
        // The mode is captured before it is reset, so the check sees exactly what readPageNumber
        // left behind.
        const int after = std::fegetround();
        // The mode is restored before any QCOMPARE can return early, so a failing row never leaves
        // a changed mode for the rows and tests after it.
        std::fesetround(FE_TONEAREST);
        QCOMPARE(after, mode);
        QCOMPARE(read, page);
    }
}

// The first index is (page - 1) * 10, and any page that reads below 1, is unreadable or is out of
// 16-bit range falls back to 0. For example, 1.5 reads as 2, giving index 10.
void TestPageRules::firstIndex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("index");
    QTest::newRow("0 shows the first ten") << "0" << qint64(0);
    QTest::newRow("1") << "1" << qint64(0);
    QTest::newRow("2") << "2" << qint64(10);
    QTest::newRow("1.5 is page 2") << "1.5" << qint64(10);
    QTest::newRow("negative") << "-5" << qint64(0);
    QTest::newRow("no number") << "abc" << qint64(0);
    QTest::newRow("out of range") << "40000" << qint64(0);
    // (p - 1) * 10 leaves 16 bits here; the page still shows its own users.
    QTest::newRow("3278") << "3278" << qint64(32770);
    // 32767 gives 32766 * 10 = 327660, the highest start index the page box can ask for.
    QTest::newRow("last page") << "32767" << qint64(327660);
}

void TestPageRules::firstIndex() {
    QFETCH(QString, text);
    QFETCH(qint64, index);
    QCOMPARE(firstIndexOfPage(text, QLocale::c()), index);
}

// An unreadable or empty text counts as page 1. The previous page exists only when it is 0 or
// more, so page 0 and negative pages have none. The next page exists only when it still fits in 16
// bits, so 32767 has none.
void TestPageRules::pagingButtons_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptPage>("previous");
    QTest::addColumn<OptPage>("next");
    const OptPage none;
    QTest::newRow("page 1") << "1" << OptPage(0) << OptPage(2);
    QTest::newRow("page 0") << "0" << none << OptPage(1);
    QTest::newRow("negative") << "-3" << none << OptPage(-2);
    QTest::newRow("no number counts as 1") << "abc" << OptPage(0) << OptPage(2);
    QTest::newRow("empty counts as 1") << "" << OptPage(0) << OptPage(2);
    // 2.5 rounds to even 2, so the buttons offer pages 1 and 3.
    QTest::newRow("fraction") << "2.5" << OptPage(1) << OptPage(3);
    QTest::newRow("top of 16 bits") << "32767" << OptPage(32766) << none;
    QTest::newRow("bottom of 16 bits") << "-32768" << none << OptPage(-32767);
}

void TestPageRules::pagingButtons() {
    QFETCH(QString, text);
    QFETCH(OptPage, previous);
    QFETCH(OptPage, next);
    QCOMPARE(previousPage(text, QLocale::c()), previous);
    QCOMPARE(nextPage(text, QLocale::c()), next);
}

// The page count is the user count divided by ten and rounded up: 11 gives 2 and 25 gives 3. Zero
// or a negative count gives the empty counter.
void TestPageRules::counter_data() {
    QTest::addColumn<qint64>("users");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << Texts::emptyCounter;
    QTest::newRow("below zero") << qint64(-1) << Texts::emptyCounter;
    QTest::newRow("one") << qint64(1) << QStringLiteral("共1页 1条记录");
    QTest::newRow("ten") << qint64(10) << QStringLiteral("共1页 10条记录");
    QTest::newRow("eleven") << qint64(11) << QStringLiteral("共2页 11条记录");
    QTest::newRow("25") << qint64(25) << QStringLiteral("共3页 25条记录");
    QTest::newRow("30") << qint64(30) << QStringLiteral("共3页 30条记录");
    // The counter takes a 64-bit count, so 40000 users give 4000 pages even though no page past
    // 32767 can be typed.
    QTest::newRow("past 16 bits") << qint64(40000) << QStringLiteral("共4000页 40000条记录");
    QTest::newRow("most the page box reaches") << qint64(327670) << QStringLiteral("共32767页 327670条记录");
}

void TestPageRules::counter() {
    QFETCH(qint64, users);
    QFETCH(QString, text);
    QCOMPARE(counterText(users), text);
    // This pins the empty counter to the same pattern that the counted rows use with zeros.
    QCOMPARE(Texts::emptyCounter, QStringLiteral("共0页 0条记录"));
}

// The shown name keeps the first 8 characters. The tip joins the full name, a dash and the
// address, and the dash stays even when the address is empty. Each 广东省 is removed from the
// address, and so is Kestrava市, in either order. Other province or city text stays as it is.
void TestPageRules::slotTextsShortenAndStripAddress_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tip");
    QTest::newRow("12 characters show 8") << "广州市天河区供电局用户甲"
                                          << "天河路1号"
                                          << "广州市天河区供电"
                                          << "广州市天河区供电局用户甲-天河路1号";
    QTest::newRow("exactly 8") << "ABCDEFGH"
                               << ""
                               << "ABCDEFGH"
                               << "ABCDEFGH-";
    QTest::newRow("short") << "张三"
                           << "无"
                           << "张三"
                           << "张三-无";
    QTest::newRow("both prefixes removed") << "李四"
                                           << "广东省Kestrava市越秀区"
                                           << "李四"
                                           << "李四-越秀区";
    QTest::newRow("province twice") << "王五"
                                    << "广东省X广东省Y"
                                    << "王五"
                                    << "王五-XY";
    QTest::newRow("city before province") << "赵六"
                                          << "Kestrava市广东省"
                                          << "赵六"
                                          << "赵六-";
    QTest::newRow("no prefix unchanged") << "钱七"
                                         << "湖南省长沙市"
                                         << "钱七"
                                         << "钱七-湖南省长沙市";
    QTest::newRow("empty name and address") << ""
                                            << ""
                                            << ""
                                            << "-";
    // The 8th unit is the first half of a pair: the whole character is left out, never half of it.
    QTest::newRow("surrogate pair at the cut") << QStringLiteral("1234567\U0001F600x") << "a"
                                               << "1234567" << QStringLiteral("1234567\U0001F600x-a");
}

void TestPageRules::slotTextsShortenAndStripAddress() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QFETCH(QString, tip);
    // Only the name and the address are reworked. The third field comes back as the user-number
    // tip, and the two coordinates pass through unchanged.
    const SlotTexts texts = slotTexts(Customer{QStringLiteral("0300001"), name, QStringLiteral("ZC9"),
                                               QStringLiteral("113.1"), QStringLiteral("23.1"), address});
    QCOMPARE(texts.name, shown);
    QCOMPARE(texts.nameTip, tip);
    QCOMPARE(texts.userNumber, QStringLiteral("0300001"));
    QCOMPARE(texts.userNumberTip, QStringLiteral("ZC9"));
    QCOMPARE(texts.longitude, QStringLiteral("113.1"));
    QCOMPARE(texts.latitude, QStringLiteral("23.1"));
}

// Each row fills a real store file and loads one page. The slots are the users from the page's
// first index, at most ten. A page past the end has no slots, but the counter still counts every
// user, so 30 users on page 4 show 共3页 with nothing listed.
void TestPageRules::viewOnRealFiles_data() {
    QTest::addColumn<int>("users");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("firstUser"); // the user in slot 0, -1 when no slot is filled
    QTest::addColumn<int>("slots");
    QTest::addColumn<QString>("counter");
    QTest::newRow("no users") << 0 << "1" << -1 << 0 << Texts::emptyCounter;
    QTest::newRow("no users, page 5") << 0 << "5" << -1 << 0 << Texts::emptyCounter;
    QTest::newRow("1 user") << 1 << "1" << 0 << 1 << QStringLiteral("共1页 1条记录");
    QTest::newRow("25 users, page 0") << 25 << "0" << 0 << 10 << QStringLiteral("共3页 25条记录");
    QTest::newRow("25 users, page 1") << 25 << "1" << 0 << 10 << QStringLiteral("共3页 25条记录");
    QTest::newRow("25 users, page 2") << 25 << "2" << 10 << 10 << QStringLiteral("共3页 25条记录");
    QTest::newRow("25 users, page 3") << 25 << "3" << 20 << 5 << QStringLiteral("共3页 25条记录");
    QTest::newRow("25 users, letters") << 25 << "abc" << 0 << 10 << QStringLiteral("共3页 25条记录");
    QTest::newRow("25 users, 2.5") << 25 << "2.5" << 10 << 10 << QStringLiteral("共3页 25条记录");
    QTest::newRow("30 users, page 3") << 30 << "3" << 20 << 10 << QStringLiteral("共3页 30条记录");
    QTest::newRow("30 users, past the last page") << 30 << "4" << -1 << 0 << QStringLiteral("共3页 30条记录");
    QTest::newRow("30 users, far past") << 30 << "32767" << -1 << 0 << QStringLiteral("共3页 30条记录");
}

void TestPageRules::viewOnRealFiles() {
    QFETCH(int, users);
    QFETCH(QString, page);
    QFETCH(int, firstUser);
    QFETCH(int, slots);
    QFETCH(QString, counter);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The store is created inside the temporary directory, which is removed when the test ends.
    LocalStore store(dir.filePath(LocalStore::fileName()));
    QVERIFY(store.isOpen());
    // Each address gets the 广东省 prefix, so the tip check below also shows the prefix being
    // stripped: name3-addr3.
    QVERIFY(StoredUsers::add(store.path(), users, [](int i) {
        UserWrite user = StoredUsers::numbered(i);
        user.address = QStringLiteral("广东省addr%1").arg(i);
        return user;
    }));
    // An empty result would mean the read failed, and is checked before the content is used.
    const auto content = PageQuery::loadPage(store, page);
    QVERIFY(content);
    QCOMPARE(content->users, qint64(users));
    QCOMPARE(counterText(content->users), counter);
    QCOMPARE(content->slots.size(), slots);
    // Slot s must hold user firstUser + s, so a page keeps the users in store order. For example,
    // on page 2 of 25, slot 3 holds user 13.
    for (int s = 0; s < slots; ++s) {
        const int i = firstUser + s;
        const SlotTexts& texts = content->slots.at(s);
        QCOMPARE(texts.userNumber, QStringLiteral("U%1").arg(i));
        QCOMPARE(texts.userNumberTip, QStringLiteral("B%1").arg(i));
        QCOMPARE(texts.name, QStringLiteral("name%1").arg(i));
        QCOMPARE(texts.nameTip, QStringLiteral("name%1-addr%1").arg(i));
        QCOMPARE(texts.longitude, QStringLiteral("113.%1").arg(i));
        QCOMPARE(texts.latitude, QStringLiteral("23.%1").arg(i));
    }
}

// Another program deletes the first ten of 25 users just as the page's rows are about to be read, after the count:
// the page shown is still the one its counter counts (the deletion waits for the reading, and lands afterwards).
void TestPageRules::pageAndCounterFromOneState_data() {
    // The same page is reached through the typed page box and through the opening view, which
    // reads the stored page.
    QTest::addColumn<bool>("opening");
    QTest::newRow("page box") << false;
    QTest::newRow("opening view") << true;
}

void TestPageRules::pageAndCounterFromOneState() {
    QFETCH(bool, opening);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(LocalStore::fileName());
    QVERIFY(StoredUsers::add(path, 25));
    // Storing page 3 makes the opening view land on the page that the page-box row asks for.
    QVERIFY(StoreFile::execOn(path, "UPDATE myconfig SET gopage = 3"));

    std::optional<PageContent> content;
    {
        // The second statement that reads the users: the first counts them.
        CommitBetween::Hook other(path, "DELETE FROM allusers WHERE id <= 10", "FROM allusers", 2);
        if (opening) {
            content = PageQuery::readOpeningView(path).page;
        } else {
            LocalStore store(path);
            content = PageQuery::loadPage(store, QStringLiteral("3"));
        }
        // Without this check, a read that never reached the second statement would pass without
        // the other program's delete ever being tried.
        QVERIFY(other.ran());
    }
    QVERIFY(content);
    QStringList shown;
    for (const SlotTexts& slot : content->slots)
        shown << slot.userNumber;
    // Both the count and the rows come from before the delete. Had the delete landed between them,
    // the 15 users left would leave page 3 (index 20) empty while the counter still said 25.
    QCOMPARE(content->users, qint64(25));
    QCOMPARE(shown, (QStringList{u"U20"_s, u"U21"_s, u"U22"_s, u"U23"_s, u"U24"_s}));
    // The file was only held for the reading.
    QVERIFY(StoreFile::execOn(path, "DELETE FROM allusers WHERE id <= 10"));
    LocalStore store(path);
    QCOMPARE(store.userCount(), std::optional<qint64>(15));
}

// This provides main with a QCoreApplication and no GUI, which is enough for these checks.
QTEST_GUILESS_MAIN(TestPageRules)
#include "tst_pagerules.moc"
