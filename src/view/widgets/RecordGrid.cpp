// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/widgets/RecordGrid.h"

#include "view/widgets/ClickableLabel.h"
#include "view/widgets/Colours.h"
#include "view/widgets/Twips.h"

namespace {

// One column of labels: the field it shows, the prefix of its labels' object names, the place of
// slot 0 in twips, and the colour resetColours gives back.
struct Column {
    Field field;
    const char* name;
    int left;
    int top;
    QColor neutral;
};

// In twips, in the client area: slot N stands 600 twips below slot N - 1.
const Column columns[] = {
    {Field::UserNumber, "userid", 240, 240, Colours::white},
    {Field::Name, "username", 1710, 240, Colours::white},
    {Field::Longitude, "jing", 240, 480, Colours::lightGrey},
    {Field::Latitude, "wei", 1710, 480, Colours::lightGrey},
};
// In twips; 600 / 15 = 40 pixels between slots.
constexpr int slotPitch = 600;

// The grid covers the labels and nothing else, so the widgets beside it take their own clicks.
constexpr QRect area = twips(240, 240, 1710 + 1485 - 240, 480 + slotPitch * (slotsPerPage - 1) + 255 - 240);

} // namespace

// Builds slotsPerPage rows of four labels, each placed relative to the grid. For example, slot 2's
// latitude is twips(1710, 480 + 1200, 1485, 255) = (114, 112, 99, 17), moved by area's top left
// (16, 16) to (98, 96, 99, 17).
RecordGrid::RecordGrid(QWidget* client)
    : QWidget(client) {
    setObjectName(QStringLiteral("records"));
    setGeometry(area);
    for (int slot = 0; slot < slotsPerPage; ++slot) {
        for (const Column& c : columns) {
            auto* l = new ClickableLabel(this);
            l->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(c.name)).arg(slot));
            l->setGeometry(twips(c.left, c.top + slotPitch * slot, 1485, 255).translated(-area.topLeft()));
            l->setAlignment(Qt::AlignCenter);
            l->setFrameShape(QFrame::Box);
            l->setLineWidth(1);
            l->setFocusPolicy(Qt::NoFocus);
            column(c.field)[static_cast<size_t>(slot)] = l;
            // field and slot are captured by value, so each label reports its own place.
            connect(l, &ClickableLabel::clicked, this, [this, field = c.field, slot] { Q_EMIT clicked(field, slot); });
        }
    }
}

// Defers to the const overload, so the mapping from field to array is written once.
std::array<ClickableLabel*, slotsPerPage>& RecordGrid::column(Field field) {
    return const_cast<std::array<ClickableLabel*, slotsPerPage>&>(std::as_const(*this).column(field));
}

const std::array<ClickableLabel*, slotsPerPage>& RecordGrid::column(Field field) const {
    switch (field) {
    case Field::UserNumber:
        return m_userNumbers;
    case Field::Name:
        return m_names;
    case Field::Longitude:
        return m_longitudes;
    case Field::Latitude:
        // Latitude breaks out to the return after the switch, so a value outside the listed cases
        // also yields the latitudes.
        break;
    }
    return m_latitudes;
}

ClickableLabel* RecordGrid::label(Field field, int slot) const {
    // The slot may come from the copy chain's slot, a field anyone can write: a slot off the page is no label.
    if (slot < 0 || slot >= slotsPerPage)
        return nullptr;
    return column(field)[static_cast<size_t>(slot)];
}

// Forgets the highlighted place as well, so clear also empties highlighted().
void RecordGrid::resetColours() {
    for (const Column& c : columns)
        for (ClickableLabel* l : column(c.field))
            l->setBackground(c.neutral);
    m_highlighted.reset();
}

void RecordGrid::clear() {
    for (const Column& c : columns)
        for (ClickableLabel* l : column(c.field))
            l->hide();
    m_slotsShown = 0;
    resetColours();
}

// Caps the count at slotsPerPage: 12 slots show as slotsPerPage. Slots past the count keep
// whatever visibility they had, so callers clear first. Only the user number and name get
// tooltips.
void RecordGrid::show(const QVector<SlotTexts>& slots) {
    m_slotsShown = static_cast<int>(qMin<qsizetype>(slots.size(), slotsPerPage));
    for (int slot = 0; slot < m_slotsShown; ++slot) {
        const SlotTexts& texts = slots.at(slot);
        const auto at = static_cast<size_t>(slot);
        for (const Column& c : columns)
            column(c.field)[at]->show();
        m_userNumbers[at]->setText(texts.userNumber);
        m_userNumbers[at]->setToolTip(texts.userNumberTip);
        m_names[at]->setText(texts.name);
        m_names[at]->setToolTip(texts.nameTip);
        m_longitudes[at]->setText(texts.longitude);
        m_latitudes[at]->setText(texts.latitude);
    }
}

// An off-page slot changes no colour. Resetting first keeps exactly one label pale green. The slot
// isn't checked against slotsShown, so a hidden label can be marked.
bool RecordGrid::highlight(Field field, int slot) {
    ClickableLabel* target = label(field, slot);
    if (!target)
        return false;
    resetColours();
    target->setBackground(Colours::paleGreen);
    m_highlighted = FieldPlace{field, slot};
    return true;
}
