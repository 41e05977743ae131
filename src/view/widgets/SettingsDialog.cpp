// SPDX-License-Identifier: GPL-3.0-or-later

#include "view/widgets/SettingsDialog.h"

#include "common/Dialogs.h"
#include "common/Texts.h"
#include "view/CopyChain.h"
#include "view/DelaySettings.h"
#include "view/widgets/Pictures.h"
#include "view/widgets/Twips.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

SettingsDialog::SettingsDialog(CopyChain& chain, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_chain(chain)
    , m_dialogs(dialogs) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Texts::settingsCaption);
    setWindowIcon(Pictures::windowIcon());
    // The client area's place, not the frame's: move() would put the frame there and the client area a title
    // bar lower.
    setGeometry(twips(6030, 5145, 4770, 3435));
    setFixedSize(size());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    // Created in tab order.
    m_check1 = new QCheckBox(Texts::settingsCheck1, this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setGeometry(twips(480, 360, 4575, 255));
    m_text1 = new QLineEdit(DelaySettings::longitudeDefault, this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(twips(720, 840, 1335, 270));
    m_check2 = new QCheckBox(Texts::settingsCheck2, this);
    m_check2->setObjectName(QStringLiteral("Check2"));
    m_check2->setGeometry(twips(480, 1440, 3495, 255));
    m_text2 = new QLineEdit(DelaySettings::latitudeDefault, this);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_text2->setGeometry(twips(720, 1920, 1335, 270));
    m_submit = new QPushButton(Texts::settingsSubmit, this);
    m_submit->setObjectName(QStringLiteral("Command1"));
    m_submit->setGeometry(twips(1560, 2760, 1455, 375));
    // Enter in a box must not submit: only a press of "提交" does.
    m_submit->setAutoDefault(false);
    m_submit->setDefault(false);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(Pictures::stopwatch());
    picture->setScaledContents(true);
    picture->setGeometry(twips(3480, 1800, 1185, 1545));

    connect(m_text1, &QLineEdit::textChanged, this, &SettingsDialog::Text1_Change);
    connect(m_text2, &QLineEdit::textChanged, this, &SettingsDialog::Text2_Change);
    connect(m_submit, &QPushButton::clicked, this, &SettingsDialog::Command1_Click);
    Form_Load();
}

void SettingsDialog::Form_Load() {
    const DelaySettings::Shown longitude = DelaySettings::shown(m_chain.autocopy1);
    const DelaySettings::Shown latitude = DelaySettings::shown(m_chain.autocopy2);
    m_check1->setChecked(longitude.ticked);
    m_check2->setChecked(latitude.ticked);
    m_text1->setText(longitude.text);
    m_text2->setText(latitude.text);
}

void SettingsDialog::Text1_Change() {
    checkNumeric(m_text1, DelaySettings::longitudeDefault);
}

void SettingsDialog::Text2_Change() {
    checkNumeric(m_text2, DelaySettings::latitudeDefault);
}

void SettingsDialog::checkNumeric(QLineEdit* box, const QString& fallback) {
    if (DelaySettings::isNumeric(box->text()))
        return;
    // The box's default, not its previous text, comes back; this change runs the check once more and passes.
    box->setText(fallback);
    m_dialogs.tell(Texts::settingsNotNumeric);
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    // Escape would drop every edit and close: only "提交" and the close box end the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SettingsDialog::Command1_Click() {
    // The check keeps both texts numeric; should one not be, its delay stays as it was.
    m_chain.autocopy1 = DelaySettings::submitted(m_text1->text(), m_check1->isChecked()).value_or(m_chain.autocopy1);
    m_chain.autocopy2 = DelaySettings::submitted(m_text2->text(), m_check2->isChecked()).value_or(m_chain.autocopy2);
    accept();
}
