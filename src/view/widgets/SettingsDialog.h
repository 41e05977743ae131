// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class CopyChain;
class Dialogs;
class QCheckBox;
class QLineEdit;
class QPushButton;

// Form2: switches the two automatic copies of the chain on or off and sets their delays. "提交" writes both delays
// into the chain; the close box drops every edit; Escape does nothing. Nothing is stored: each opening starts from the
// chain's values.
class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // parent: the main window, so the dialog opens above it even while that window stays on top.
    SettingsDialog(CopyChain& chain, Dialogs& dialogs, QWidget* parent);

public Q_SLOTS:
    void fillFromChain();             // the boxes show the chain's delays
    void longitudeDelayTextChanged(); // the numeric check of each box, at every change of its text
    void latitudeDelayTextChanged();
    void submit(); // 提交

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void checkNumeric(QLineEdit* box, const QString& fallback);

    CopyChain& m_chain;
    Dialogs& m_dialogs;
    QCheckBox* m_longitudeOn;
    QLineEdit* m_longitudeDelay;
    QCheckBox* m_latitudeOn;
    QLineEdit* m_latitudeDelay;
    QPushButton* m_submit;
};
