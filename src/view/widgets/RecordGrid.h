// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "common/Paging.h"
#include "view/FieldWalk.h"
#include "view/PageRules.h"

#include <QVector>
#include <QWidget>
#include <array>
#include <optional>

class ClickableLabel;

// The forty record labels: for each of the ten slots its user number (userid_N), user name (username_N), longitude
// (jing_N) and latitude (wei_N), laid out as designed, with their colours. It shows a page's slots and says which
// field of which slot was clicked; what a click does is the window's business.
class RecordGrid final : public QWidget {
    Q_OBJECT
public:
    // client: the window's client area, whose coordinates the labels were laid out in.
    explicit RecordGrid(QWidget* client);

    // The label of a field in a slot; nothing for a slot off the page.
    ClickableLabel* label(Field field, int slot) const;
    // Hides every slot, in its neutral colours.
    void clear();
    // Shows these slots from slot 0 (the others stay hidden).
    void show(const QVector<SlotTexts>& slots);
    int slotsShown() const { return m_slotsShown; }

    // Every label back to its neutral colour.
    void resetColours();
    // Marks one label pale green as the field copied last, every other one neutral; false for a slot off the page.
    bool highlight(Field field, int slot);
    // The field marked last, while it still is.
    std::optional<FieldPlace> highlighted() const { return m_highlighted; }

Q_SIGNALS:
    void clicked(Field field, int slot);

private:
    std::array<ClickableLabel*, slotsPerPage>& column(Field field);
    const std::array<ClickableLabel*, slotsPerPage>& column(Field field) const;

    std::array<ClickableLabel*, slotsPerPage> m_userNumbers{};
    std::array<ClickableLabel*, slotsPerPage> m_names{};
    std::array<ClickableLabel*, slotsPerPage> m_longitudes{};
    std::array<ClickableLabel*, slotsPerPage> m_latitudes{};
    int m_slotsShown = 0;
    std::optional<FieldPlace> m_highlighted;
};
