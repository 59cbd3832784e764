#include "shell/alert_dialogs.h"

#include "common/forms.h"
#include "shell/form_alert.h"

AlertDialogs::AlertDialogs(std::unique_ptr<Dialogs> inner)
    : m_inner(std::move(inner))
{
}

void AlertDialogs::message(const QString& text, const QString& title, QWidget* owner)
{
    // The message dialog is one screen: while it is open (a failure while
    // it shows), the next message takes the platform's box.
    if (Form_Alert* open = Forms::find<Form_Alert>(); open && open->isVisible()) {
        m_inner->message(text, title, owner);
        return;
    }
    Form_Alert& alert = Forms::get<Form_Alert>();
    alert.setWindowTitle(title);
    Show_Message(text, owner);
}

int AlertDialogs::exec(QDialog& dialog)
{
    return m_inner->exec(dialog);
}
