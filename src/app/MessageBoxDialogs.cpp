#include "app/MessageBoxDialogs.h"

#include "app/Texts.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

MessageBoxDialogs::MessageBoxDialogs(QWidget* parent)
    : m_parent(parent) {}

bool MessageBoxDialogs::ask(const QString& text, const QString& title) {
    // Built by hand: the static helpers would add an icon.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setObjectName(QStringLiteral("askBox"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxDialogs::tell(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Texts::appTitle, text, QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("tellBox"));
    box.exec();
}

QString MessageBoxDialogs::input(const QString& prompt, const QString& title, bool masked) {
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, title, prompt,
                                               masked ? QLineEdit::Password : QLineEdit::Normal, QString(), &ok);
    return ok ? text : QString();
}
