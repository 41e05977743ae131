// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/GlobalKeySwitch.h"

#include "common/Dialogs.h"
#include "common/Texts.h"

#include <QAction>
#include <QSignalBlocker>

GlobalKeySwitch::GlobalKeySwitch(QAction* item, Dialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_item(item)
    , m_dialogs(dialogs) {
    // Checkable, so that toggled carries the on/off state to switchTo.
    m_item->setCheckable(true);
    connect(m_item, &QAction::toggled, this, &GlobalKeySwitch::switchTo);
}

GlobalKeySwitch::~GlobalKeySwitch() = default;

QString GlobalKeySwitch::keyText() const {
    // m_key is used unchecked. Every call comes after setKey has given a key.
    return m_key->key().toString(QKeySequence::NativeText);
}

void GlobalKeySwitch::setKey(std::unique_ptr<GlobalKey> key) {
    // If the item was on, this toggles it off, and switchTo releases the old key and emits
    // switched(false) before that key is destroyed on the next line.
    m_item->setChecked(false);
    m_key = std::move(key);
    connect(m_key.get(), &GlobalKey::pressed, this, [this] {
        if (m_item->isChecked()) // not a press already on its way when the key was let go
            Q_EMIT pressed();
    });
    connect(m_key.get(), &GlobalKey::lost, this, [this](GlobalKey::Grab why) {
        {
            // With toggled blocked, switchTo does not try to release a key that has already gone.
            // That is why switched(false) has to be emitted by hand just below.
            const QSignalBlocker quiet(m_item); // the key has let itself go already
            m_item->setChecked(false);
        }
        Q_EMIT switched(false);
        m_dialogs.tell(why == GlobalKey::Grab::HeldByAnother ? Texts::globalKeyLostToAnother(keyText())
                                                             : Texts::globalKeyLostWithLayout(keyText()));
    });
    // The text after the tab shows in the menu's shortcut column. A key that can't be taken adds a
    // note to the caption and disables the item.
    m_item->setText(Texts::itemGlobalKey + (m_key->possible() ? QString() : Texts::globalKeyNotPossible) + u'\t' +
                    keyText());
    m_item->setEnabled(m_key->possible());
}

void GlobalKeySwitch::switchTo(bool on) {
    // Before setKey, a toggle does nothing.
    if (!m_key)
        return;
    if (!on) {
        m_key->release();
        Q_EMIT switched(false);
        return;
    }
    const GlobalKey::Grab grab = m_key->grab();
    if (grab == GlobalKey::Grab::Taken) {
        Q_EMIT switched(true);
        return;
    }
    {
        // The grab failed: the item is unchecked quietly, so switchTo is not entered again to
        // release a key it never took.
        const QSignalBlocker quiet(m_item);
        m_item->setChecked(false);
    }
    // Only a key held by another program is told. Other refusals just leave the item off.
    if (grab == GlobalKey::Grab::HeldByAnother)
        m_dialogs.tell(Texts::globalKeyHeld(keyText()));
}
