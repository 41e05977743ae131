#include "view/PageQuery.h"

std::optional<PageContent> loadPage(LocalStore& store, const QString& pageText, std::optional<qint64> knownUsers) {
    if (!store.isOpen())
        return std::nullopt;
    const auto users = knownUsers ? knownUsers : store.userCount();
    if (!users)
        return std::nullopt;
    PageContent content;
    content.users = *users;
    if (content.users == 0)
        return content;
    const auto records = store.page(firstIndexOfPage(pageText), content.users);
    if (!records)
        return std::nullopt;
    content.slots.reserve(records->size());
    for (const UserRecord& user : *records)
        content.slots.append(slotTexts(user));
    return content;
}
