// SPDX-License-Identifier: GPL-3.0-or-later

// The order in which the global key walks the fields of the view.
#include "view/FieldWalk.h"

#include <QTest>

// Registers the optional types so they can serve as QTest data columns.
Q_DECLARE_METATYPE(std::optional<FieldPlace>)
Q_DECLARE_METATYPE(std::optional<FieldStep>)

namespace {
// Builds a highlighted place for the from column.
std::optional<FieldPlace> at(Field field, int slot) {
    return FieldPlace{field, slot};
}
// Builds an expected step; nextPage is set only when the walk leaves the page.
std::optional<FieldStep> to(Field field, int slot, bool nextPage = false) {
    return FieldStep{{field, slot}, nextPage};
}
} // namespace

class TestFieldWalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Within a slot the walk goes from user number to longitude to latitude, then on to the next
    // slot's user number; a highlighted name counts as its user number.
    void walk_data() {
        QTest::addColumn<std::optional<FieldPlace>>("from");
        QTest::addColumn<int>("slotsShown");
        QTest::addColumn<bool>("moreUsers");
        QTest::addColumn<std::optional<FieldStep>>("step");
        // An empty step means the highlight doesn't move.
        const std::optional<FieldStep> stays;
        QTest::newRow("nothing highlighted: the first user number")
            << std::optional<FieldPlace>() << 10 << false << to(Field::UserNumber, 0);
        QTest::newRow("nothing highlighted on an empty page") << std::optional<FieldPlace>() << 0 << false << stays;
        QTest::newRow("user number, then its longitude")
            << at(Field::UserNumber, 4) << 10 << true << to(Field::Longitude, 4);
        QTest::newRow("a name counts as its user number")
            << at(Field::Name, 4) << 10 << true << to(Field::Longitude, 4);
        QTest::newRow("longitude, then latitude") << at(Field::Longitude, 4) << 10 << true << to(Field::Latitude, 4);
        QTest::newRow("latitude, then the next user number")
            << at(Field::Latitude, 4) << 10 << true << to(Field::UserNumber, 5);
        // From the last slot of a full page, more users turn the walk to slot 0 of the next page;
        // with none, the highlight stays.
        QTest::newRow("slot 9: the next page's first slot")
            << at(Field::Latitude, 9) << 10 << true << to(Field::UserNumber, 0, true);
        QTest::newRow("the last user of a full last page stays") << at(Field::Latitude, 9) << 10 << false << stays;
        // slotsShown bounds the walk, so on a seven-slot page slot 6 is the last.
        QTest::newRow("the last user of a short page stays") << at(Field::Latitude, 6) << 7 << false << stays;
        QTest::newRow("a short page's last but one")
            << at(Field::Latitude, 5) << 7 << false << to(Field::UserNumber, 6);
    }
    void walk() {
        QFETCH(std::optional<FieldPlace>, from);
        QFETCH(int, slotsShown);
        QFETCH(bool, moreUsers);
        QFETCH(std::optional<FieldStep>, step);
        // Compares whole optionals, so an empty step meets only an empty one, and a step must
        // match both its place and nextPage.
        QVERIFY(FieldWalk::nextField(from, slotsShown, moreUsers) == step);
    }
};

QTEST_APPLESS_MAIN(TestFieldWalk)
#include "tst_fieldwalk.moc"
