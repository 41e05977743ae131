// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a customer through the folded index against the plainest search there is: every field of every customer
// compared character by character, one customer after another. Customers and texts are drawn at random from the
// characters that make the folding hard; the seed is fixed, and a failure names it with the case that broke.
#include "support/RandomDraw.h"
#include "view/FindIndex.h"

#include <QTest>
#include <array>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint32_t seed = 20261213;
constexpr int cases = 10'000;

using Customer = std::array<QString, 4>; // user number, name, asset number, address

// The characters fields and texts are drawn from: Latin letters of both cases and their full-width forms, digits and
// signs both ways (the signs next to the letters, [ ` { ~, fold to neither case; DEL stands where U+FF5F would fold
// to), the code points just outside the full-width block and others whose UTF-8 starts as the block's does, letters
// that have a case outside ASCII, Chinese, a character outside the BMP, and NUL.
const QList<char32_t> alphabet{
    U'a',      U'b',      U'z',      U'A',      U'B',          U'Z',      U'0',      U'7',      U'@',
    U'[',      U'`',      U'{',      U'~',      U'-',          U' ',      U'\'',     U'%',      U'_',
    U'\x7F',   U'\uFF41', U'\uFF42', U'\uFF5A', U'\uFF21',     U'\uFF22', U'\uFF3A', U'\uFF10', U'\uFF17',
    U'\uFF20', U'\uFF3B', U'\uFF40', U'\uFF5B', U'\uFF5E',     U'\uFF0D', U'\uFF01', U'\uFF00', U'\uFF5F',
    U'\uFF61', U'\uFF9F', U'\uFEFF', U'\uFFE5', U'\uFFFD',     U'\uF900', U'É',      U'é',      U'Σ',
    U'σ',      U'张',     U'路',     U'号',     U'\U0001F600', U'\0'};

// The character as a search compares it: full-width ASCII as ASCII, then Latin capitals as small letters; NUL as
// U+FFFD (the index keeps its fields apart with NULs). Everything else as it stands.
QString folded(const QString& text) {
    QString out;
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = static_cast<char16_t>(u - 0xFF01 + 0x21);
        if (u >= u'A' && u <= u'Z')
            u = static_cast<char16_t>(u - u'A' + u'a');
        if (u == 0)
            u = 0xFFFD;
        out += QChar(u);
    }
    return out;
}

// The first customer after `after` (going round, `after` itself last; -1: from the first) that has a field holding
// the text.
std::optional<qsizetype> linearFind(const QList<Customer>& customers, const QString& text, qsizetype after) {
    const QString needle = folded(text);
    const auto count = customers.size();
    if (needle.isEmpty())
        return std::nullopt;
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype at = (after + step) % count;
        for (const QString& field : customers[at])
            if (folded(field).contains(needle))
                return at;
    }
    return std::nullopt;
}

class Draw : public RandomDraw {
public:
    using RandomDraw::RandomDraw;

    QString text(int most) {
        // One field in five is empty, the others up to `most` characters.
        if (chance(20))
            return {};
        QString out;
        for (int n = upTo(most); n > 0; --n)
            out += QString::fromUcs4(&alphabet[upTo(int(alphabet.size()) - 1)], 1);
        return out;
    }

    // The way an operator types what they saw: Latin letters and digits in the other width, letters in the other
    // case.
    QString retyped(const QString& text) {
        QString out;
        for (QChar c : text) {
            char16_t u = c.unicode();
            if (chance(40) && u >= 0x21 && u <= 0x7E)
                u = static_cast<char16_t>(u - 0x21 + 0xFF01);
            else if (chance(40) && u >= 0xFF01 && u <= 0xFF5E)
                u = static_cast<char16_t>(u - 0xFF01 + 0x21);
            // Capitals and small letters lie 0x20 apart, in ASCII and in the full-width block alike.
            const bool capital = (u >= u'A' && u <= u'Z') || (u >= 0xFF21 && u <= 0xFF3A);
            const bool small = (u >= u'a' && u <= u'z') || (u >= 0xFF41 && u <= 0xFF5A);
            if (chance(40) && (capital || small))
                u = static_cast<char16_t>(capital ? u + 0x20 : u - 0x20);
            out += QChar(u);
        }
        return out;
    }

    // Mostly a piece of some field, retyped; otherwise a short text of its own, which seldom matches.
    QString searchText(const QList<Customer>& customers) {
        if (customers.isEmpty() || chance(40))
            return text(4);
        // Whole characters: a text typed or pasted never holds half of a surrogate pair.
        const QList<uint> field = customers[upTo(int(customers.size()) - 1)][upTo(3)].toUcs4();
        const int from = upTo(int(field.size()));
        const QList<uint> piece = field.mid(from, upTo(int(field.size()) - from));
        return retyped(QString::fromUcs4(reinterpret_cast<const char32_t*>(piece.constData()), piece.size()));
    }
};

QString shown(const QString& text) {
    QString out;
    for (QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() > 0x7E ? u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'))
                                                        : QString(c);
    return u'"' + out + u'"';
}

QString shown(const QList<Customer>& customers) {
    QStringList lines;
    for (qsizetype i = 0; i < customers.size(); ++i) {
        QStringList fields;
        for (const QString& field : customers[i])
            fields << shown(field);
        lines << u"  %1: "_s.arg(i) + fields.join(u", "_s);
    }
    return lines.join(u'\n');
}

// The index as the test's row searches it: filtered or not.
FindIndex& ready(FindIndex& index) {
    QFETCH_GLOBAL(int, filterBlockShift);
    if (filterBlockShift > 0) {
        index.filterGrams(filterBlockShift);
        if (!index.isFiltered() && index.size() > 0)
            qFatal("the filter was not built");
    }
    return index;
}

} // namespace

class TestFindProperties : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test once for each way of looking for several bytes side by side that processors differ in (as far as
    // this one has them), and once without; and with the filter that passes over the blocks that can't hold a match,
    // in blocks of 64 bytes, so that matches fall on, before and after many of their edges.
    void initTestCase_data() {
        QTest::addColumn<int>("lanes");
        QTest::addColumn<int>("filterBlockShift"); // 0: no filter
        QTest::newRow("64 places at once") << 64 << 0;
        QTest::newRow("32 places at once") << 32 << 0;
        QTest::newRow("one byte at a time") << 0 << 0;
        QTest::newRow("64 places at once, filtered") << 64 << GramFilter::smallestBlockShift;
        QTest::newRow("one byte at a time, filtered") << 0 << GramFilter::smallestBlockShift;
    }
    void init() {
        QFETCH_GLOBAL(int, lanes);
        FindIndex::limitScanLanes(lanes);
    }
    void cleanupTestCase() { FindIndex::limitScanLanes(64); }

    void sameFirstMatchAsLinearSearch() {
        qsizetype matches = 0;
        qsizetype misses = 0;
        for (int n = 0; n < cases; ++n) {
            const std::uint32_t caseSeed = seed + std::uint32_t(n);
            Draw draw(caseSeed);
            QList<Customer> customers(draw.upTo(6));
            FindIndex index;
            for (Customer& customer : customers) {
                for (QString& field : customer)
                    field = draw.text(20);
                index.append(index.size() + 1, customer[0].toUtf8(), customer[1].toUtf8(), customer[2].toUtf8(),
                             customer[3].toUtf8());
            }
            ready(index);
            const QString text = draw.searchText(customers);
            for (qsizetype after = -1; after < qsizetype(customers.size()); ++after) {
                const std::optional<qsizetype> expected = linearFind(customers, text, after);
                const std::optional<qsizetype> found = index.findNext(text, after);
                (expected ? matches : misses) += 1;
                if (found != expected)
                    QFAIL(qPrintable(u"seed %1 (case %2): finding %3 after %4 gave %5, a linear search %6\n"_s.arg(
                                         QString::number(caseSeed), QString::number(n), shown(text),
                                         QString::number(after), QString::number(found.value_or(-1)),
                                         QString::number(expected.value_or(-1))) +
                                     shown(customers)));
            }
        }
        // The draw must reach both outcomes often, or the comparison says little.
        QVERIFY2(matches > cases && misses > cases, qPrintable(u"%1 matches, %2 misses"_s.arg(matches).arg(misses)));
    }

    // Long runs of characters that fold simply (capitals among them) with a hard one here and there: the folding
    // takes sixteen bytes at a time up to each hard one, and the short rest of a field apart.
    void foldingOfLongTextsAsCharacterByCharacter() {
        const QList<char32_t> plain{U'a', U'z', U'A', U'M', U'Z', U'0', U'9', U'@', U'[', U' ', U'张', U'路'};
        for (int n = 0; n < cases; ++n) {
            const std::uint32_t caseSeed = seed + std::uint32_t(n);
            Draw draw(caseSeed);
            QString text;
            for (int length = draw.upTo(70); length > 0; --length)
                text += QString::fromUcs4(draw.chance(8) ? &draw.oneOf(alphabet) : &draw.oneOf(plain), 1);
            const QByteArray expected = folded(text).toUtf8();
            if (FindIndex::fold(text) != expected)
                QFAIL(qPrintable(u"seed %1: folding %2 gave %3"_s.arg(
                    QString::number(caseSeed), shown(text), shown(QString::fromUtf8(FindIndex::fold(text))))));
            // The same text as a field among others, found by a piece of its end (retyped) as a plain search finds it.
            const QList<Customer> customers{{u"x"_s, u"y"_s, QString(), u"z"_s}, {u"y"_s, text, u"x"_s, text}};
            FindIndex index;
            for (const Customer& c : customers)
                index.append(index.size() + 1, c[0].toUtf8(), c[1].toUtf8(), c[2].toUtf8(), c[3].toUtf8());
            const QList<uint> characters = text.toUcs4(); // whole characters, as a text typed holds them
            const QList<uint> end = characters.last(std::min<qsizetype>(characters.size(), draw.upTo(5) + 1));
            const QString piece =
                draw.retyped(QString::fromUcs4(reinterpret_cast<const char32_t*>(end.constData()), end.size()));
            QCOMPARE(ready(index).findNext(piece, 0), linearFind(customers, piece, 0));
        }
    }

    // A list long enough to be looked through in two halves at once: a match before, across or after the middle,
    // in both halves (the earlier one wins), at the very end, going round, or none. The plain byte 'q' takes the
    // rare-byte search, a digit (which stands in every customer's numbers) the search for two bytes side by side.
    void longListsInTwoHalves_data() {
        QTest::addColumn<QList<int>>("planted"); // the customers whose address holds the mark
        QTest::addColumn<char>("mark");          // the byte planted
        QTest::addColumn<int>("position");       // where in the address
        QTest::addColumn<int>("after");          // where the find starts
        QTest::addColumn<int>("expected");       // -1: none
        for (const char mark : {'q', '7'}) {
            const auto row = [&](const QString& name) {
                return &QTest::newRow(qPrintable(name + u", "_s + QLatin1Char(mark)));
            };
            // The middle byte of the whole text falls on the ninth byte of the address of customer middleCustomer.
            for (const int position : {0, 5, 7, 8, 9, 30})
                *row(u"across the middle at %1"_s.arg(position))
                    << QList<int>{middleCustomer} << mark << position << -1 << middleCustomer;
            *row(u"earlier half"_s) << QList<int>{10} << mark << 3 << -1 << 10;
            *row(u"later half"_s) << QList<int>{60'000} << mark << 3 << -1 << 60'000;
            *row(u"both halves"_s) << QList<int>{10, 60'000} << mark << 3 << -1 << 10;
            *row(u"the last customer"_s) << QList<int>{customers - 1} << mark << 30 << -1 << customers - 1;
            *row(u"going round"_s) << QList<int>{10} << mark << 3 << 50'000 << 10;
            *row(u"after the start, before going round"_s) << QList<int>{10, 60'000} << mark << 3 << 50'000 << 60'000;
            *row(u"none"_s) << QList<int>{} << mark << 3 << -1 << -1;
        }
    }

    void longListsInTwoHalves() {
        QFETCH(QList<int>, planted);
        QFETCH(char, mark);
        QFETCH(int, position);
        QFETCH(int, after);
        QFETCH(int, expected);
        FindIndex index;
        for (int i = 0; i < customers; ++i) {
            QByteArray address(addressLength, 'x');
            if (planted.contains(i))
                address[position + 3] = mark;
            index.append(i + 1, u"u%1"_s.arg(i, 6, 10, QChar(u'0')).toLatin1(),
                         u"n%1"_s.arg(i, 6, 10, QChar(u'0')).toLatin1(), u"a%1"_s.arg(i, 6, 10, QChar(u'0')).toLatin1(),
                         address);
        }
        const QString text = u"xxx"_s + QLatin1Char(mark) + u"xxx"_s;
        QCOMPARE(ready(index).findNext(text, after), expected < 0 ? std::nullopt : std::optional<qsizetype>(expected));
    }

    // Every address shares the text's beginning and differs only in its number, as a street's addresses do: the
    // places where the text's rarest bytes stand mostly fail the whole comparison, and the search moves the bytes it
    // looks at to where they fail, without passing over the one that matches.
    void addressesThatDifferOnlyInTheirNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("expected");
        QTest::newRow("one of them") << u"某路065432号"_s << -1 << 65'432;
        QTest::newRow("going round to it") << u"某路000123号"_s << 50'000 << 123;
        QTest::newRow("the first of several") << u"某区某路06"_s << 50'000 << 60'000;
        QTest::newRow("none") << u"某路0654321号"_s << -1 << -1;
        QTest::newRow("none, full-width digits") << u"某路０６５４３２１号"_s << -1 << -1;
    }

    void addressesThatDifferOnlyInTheirNumber() {
        QFETCH(QString, text);
        QFETCH(int, after);
        QFETCH(int, expected);
        FindIndex index;
        for (int i = 0; i < customers; ++i)
            index.append(i + 1, u"u%1"_s.arg(i).toUtf8(), u"用户%1"_s.arg(i).toUtf8(), QByteArray(),
                         u"广东省某市某区某路%1号"_s.arg(i, 6, 10, QChar(u'0')).toUtf8());
        QCOMPARE(ready(index).findNext(text, after), expected < 0 ? std::nullopt : std::optional<qsizetype>(expected));
    }

    // A byte that stands in one customer only, each customer in turn: the search never takes a byte for absent because
    // the counts it chooses its bytes by passed that customer over.
    void byteOfOneCustomerOnly() {
        constexpr int many = 64;
        for (int holder = 0; holder < many; ++holder) {
            FindIndex index;
            for (int i = 0; i < many; ++i)
                index.append(i + 1, "u", i == holder ? "名q" : "名", "zc", "路");
            QCOMPARE(ready(index).findNext(u"Ｑ"_s, -1), std::optional<qsizetype>(holder));
            QCOMPARE(index.findNext(u"名q"_s, holder), std::optional<qsizetype>(holder));
            QCOMPARE(index.findNext(u"w"_s, -1), std::nullopt);
        }
    }

private:
    // Customers of 65 bytes each in the index (three fields of seven bytes, an address of forty, four NULs): over
    // four megabytes in all, and the middle byte inside an address.
    static constexpr int addressLength = 40;
    static constexpr int customers = 70'001;
    static constexpr int middleCustomer = 35'000;
};

QTEST_APPLESS_MAIN(TestFindProperties)
#include "tst_findproperties.moc"
