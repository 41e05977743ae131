// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/MessageBoxDialogs.h"

#include "app/QtTranslation.h"
#include "common/Texts.h"
#include "platform/DesktopClipboard.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>

namespace {

// Without Qt's translation the standard buttons would read English: the captions are then set here.
void captionButtons(QMessageBox& box) {
    if (QtTranslation::qtSpeaksChinese())
        return;
    const struct {
        QMessageBox::StandardButton button;
        const QString& caption;
    } captions[] = {
        {QMessageBox::Yes, Texts::buttonYes}, {QMessageBox::No, Texts::buttonNo}, {QMessageBox::Ok, Texts::buttonOk}};
    for (const auto& c : captions)
        if (QAbstractButton* button = box.button(c.button))
            button->setText(c.caption);
}

} // namespace

MessageBoxDialogs::MessageBoxDialogs(QWidget* parent)
    : m_parent(parent) {}

bool MessageBoxDialogs::ask(const QString& text, const QString& title) {
    // Built by hand: the static helpers would add an icon.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setObjectName(QStringLiteral("askBox"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    captionButtons(box);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxDialogs::tell(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Texts::appTitle, text, QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("tellBox"));
    captionButtons(box);
    // Ctrl+C copies the message, as Qt does on Windows alone: the user numbers an import names can then be pasted
    // into a search of the other program.
    const QShortcut copy(QKeySequence::Copy, &box, [&box] { DesktopClipboard().setText(box.text()); });
    box.exec();
}

QString MessageBoxDialogs::input(const QString& prompt, const QString& title, bool masked) {
    // Built by hand rather than by getText(), so that the buttons can be captioned; the same dialog otherwise.
    QInputDialog box(m_parent);
    box.setObjectName(QStringLiteral("inputBox"));
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    if (!QtTranslation::qtSpeaksChinese()) {
        box.setOkButtonText(Texts::buttonOk);
        box.setCancelButtonText(Texts::buttonCancel);
    }
    // Cancel and an empty answer read the same to the caller: the text only when OK was pressed.
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}
