// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/PasteSwitch.h"

#include "app/GlobalKeySwitch.h"
#include "common/Texts.h"
#include "platform/PasteAfterCopy.h"

#include <QAction>
#include <QApplication>

PasteSwitch::PasteSwitch(QAction* item, GlobalKeySwitch& globalKey, std::unique_ptr<PasteSender> sender,
                         Clipboard& clipboard, QObject* parent)
    : QObject(parent)
    , m_item(item)
    , m_paste(new PasteAfterCopy(std::move(sender), clipboard, this)) {
    m_item->setText(Texts::itemPasteAfterCopy);
    m_item->setCheckable(true);
    connect(m_item, &QAction::toggled, m_paste, &PasteAfterCopy::setOn);
    connect(&globalKey, &GlobalKeySwitch::switched, this, [this](bool on) {
        m_keyOn = on;
        showState();
    });
    // Held so long that Ctrl+V would have gone out as another chord: the operator hears that nothing came.
    connect(m_paste, &PasteAfterCopy::keysStillHeld, this, [] { QApplication::beep(); });
    showState();
}

PasteSwitch::~PasteSwitch() = default;

void PasteSwitch::setSender(std::unique_ptr<PasteSender> sender) {
    m_item->setChecked(false);
    m_paste->setSender(std::move(sender));
    showState();
}

void PasteSwitch::copied(const QString& text) {
    m_paste->copied(text);
}

void PasteSwitch::showState() {
    const QString why = m_paste->whyNotPossible();
    if (!m_keyOn || !why.isEmpty())
        m_item->setChecked(false);
    m_item->setEnabled(m_keyOn && why.isEmpty());
    m_item->setToolTip(!why.isEmpty() ? why : m_keyOn ? QString() : Texts::pasteNeedsGlobalKey);
    // The item and the paste agree even where the item was already unchecked (a new sender switched the paste off).
    m_paste->setOn(m_item->isChecked());
}
