// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/FieldWalk.h"

#include "view/PageRules.h"

namespace FieldWalk {

std::optional<FieldStep> nextField(std::optional<FieldPlace> highlighted, int slotsShown, bool moreUsers) {
    if (!highlighted)
        return slotsShown > 0 ? std::optional(FieldStep{{Field::UserId, 0}, false}) : std::nullopt;
    const int slot = highlighted->slot;
    switch (highlighted->field) {
    case Field::UserId:
    case Field::UserName:
        return FieldStep{{Field::Jing, slot}, false};
    case Field::Jing:
        return FieldStep{{Field::Wei, slot}, false};
    case Field::Wei:
        break;
    }
    if (slot + 1 < slotsShown)
        return FieldStep{{Field::UserId, slot + 1}, false};
    if (slot + 1 == slotsPerPage && moreUsers)
        return FieldStep{{Field::UserId, 0}, true};
    return std::nullopt;
}

} // namespace FieldWalk
