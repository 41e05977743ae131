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
#include <tuple>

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

    // One automatic copy's switch, and below it the box of its delay. Created in tab order.
    const auto addDelay = [this](const QString& caption, const char* switchName, int switchWidth, const QString& delay,
                                 const char* boxName, int top) {
        auto* on = new QCheckBox(caption, this);
        on->setObjectName(QLatin1String(switchName));
        on->setGeometry(twips(480, top, switchWidth, 255));
        auto* box = new QLineEdit(delay, this);
        box->setObjectName(QLatin1String(boxName));
        box->setGeometry(twips(720, top + 480, 1335, 270));
        return std::pair{on, box};
    };
    std::tie(m_longitudeOn, m_longitudeDelay) =
        addDelay(Texts::settingsLongitudeOn, "Check1", 4575, DelaySettings::longitudeDefault, "Text1", 360);
    std::tie(m_latitudeOn, m_latitudeDelay) =
        addDelay(Texts::settingsLatitudeOn, "Check2", 3495, DelaySettings::latitudeDefault, "Text2", 1440);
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

    connect(m_longitudeDelay, &QLineEdit::textChanged, this, &SettingsDialog::longitudeDelayTextChanged);
    connect(m_latitudeDelay, &QLineEdit::textChanged, this, &SettingsDialog::latitudeDelayTextChanged);
    connect(m_submit, &QPushButton::clicked, this, &SettingsDialog::submit);
    fillFromChain();
}

void SettingsDialog::fillFromChain() {
    const DelaySettings::Shown longitude = DelaySettings::shown(m_chain.autoCopyAfterUserNumber);
    const DelaySettings::Shown latitude = DelaySettings::shown(m_chain.autoCopyAfterLongitude);
    m_longitudeOn->setChecked(longitude.ticked);
    m_latitudeOn->setChecked(latitude.ticked);
    m_longitudeDelay->setText(longitude.text);
    m_latitudeDelay->setText(latitude.text);
}

void SettingsDialog::longitudeDelayTextChanged() {
    checkNumeric(m_longitudeDelay, DelaySettings::longitudeDefault);
}

void SettingsDialog::latitudeDelayTextChanged() {
    checkNumeric(m_latitudeDelay, DelaySettings::latitudeDefault);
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

void SettingsDialog::submit() {
    // The check keeps both texts numeric; should one not be, its delay stays as it was.
    m_chain.autoCopyAfterUserNumber = DelaySettings::submitted(m_longitudeDelay->text(), m_longitudeOn->isChecked())
                                          .value_or(m_chain.autoCopyAfterUserNumber);
    m_chain.autoCopyAfterLongitude = DelaySettings::submitted(m_latitudeDelay->text(), m_latitudeOn->isChecked())
                                         .value_or(m_chain.autoCopyAfterLongitude);
    accept();
}
