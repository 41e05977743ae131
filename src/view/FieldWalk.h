// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

// The four fields a slot shows, each a column of labels in the window.
enum class Field { UserNumber, Name, Longitude, Latitude };

struct FieldPlace {
    Field field = Field::UserNumber;
    int slot = 0;
    bool operator==(const FieldPlace&) const = default;
};

// One step of the walk that the global key takes through the view: the field to copy next, and whether the page
// box moves to the next page first (the field is then on that page).
struct FieldStep {
    FieldPlace place;
    bool nextPage = false;
    bool operator==(const FieldStep&) const = default;
};

// Where the walk goes from the highlighted field (nothing highlighted: from before the page's first slot): a user
// number (or name) is followed by the longitude of its slot, the longitude by the latitude, the latitude by the
// next slot's user number, and the last slot of a full page by the first slot of the next page. slotsShown: how
// many slots the page shows; moreUsers: whether any user follows the page's last slot. nullopt at the last user's
// latitude, or on an empty page: the walk stays where it is.
namespace FieldWalk {
std::optional<FieldStep> nextField(std::optional<FieldPlace> highlighted, int slotsShown, bool moreUsers);
} // namespace FieldWalk
