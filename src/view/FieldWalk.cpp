// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/FieldWalk.h"

#include "view/PageRules.h"

namespace FieldWalk {

std::optional<FieldStep> nextField(std::optional<FieldPlace> highlighted, int slotsShown, bool moreUsers) {
    if (!highlighted)
        return slotsShown > 0 ? std::optional(FieldStep{{Field::UserNumber, 0}, false}) : std::nullopt;
    const int slot = highlighted->slot;
    switch (highlighted->field) {
    case Field::UserNumber:
    case Field::Name:
        return FieldStep{{Field::Longitude, slot}, false};
    case Field::Longitude:
        return FieldStep{{Field::Latitude, slot}, false};
    case Field::Latitude:
        // A latitude goes on to the next slot, handled below.
        break;
    }
    if (slot + 1 < slotsShown)
        return FieldStep{{Field::UserNumber, slot + 1}, false};
    // Only the last slot of a full page turns the page: slot 9 of 10 with more users goes to slot
    // 0 of the next page.
    if (slot + 1 == slotsPerPage && moreUsers)
        return FieldStep{{Field::UserNumber, 0}, true};
    // On a page with fewer slots than slotsPerPage, the last latitude ends the walk here.
    return std::nullopt;
}

} // namespace FieldWalk
