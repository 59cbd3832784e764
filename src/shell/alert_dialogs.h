#pragma once

#include "common/dialogs.h"

#include <memory>

// The station's messages on a touch screen: every message box (the
// database's errors, a failed operation) is the station's own message
// dialog, with an OK box a finger can hit, instead of the platform's small
// one. Its text is shown as given; its title becomes the dialog's window
// title. Dialogs are run by the wrapped instance.
class AlertDialogs : public Dialogs {
public:
    explicit AlertDialogs(std::unique_ptr<Dialogs> inner);

    void message(const QString& text, const QString& title, QWidget* owner = nullptr) override;
    int exec(QDialog& dialog) override;

private:
    std::unique_ptr<Dialogs> m_inner;
};
