/*
 * Message boxes and modal dialogs go through one replaceable instance, Qt's by default. A test can
 * install a recording instance for a scope, and the previous instance is given back when that
 * scope ends.
 */
#include "dialogs.h"

#include "common/seam.h"

#include <QDialog>
#include <QMessageBox>

namespace {
using Instance = SeamInstance<Dialogs, QtDialogs>;
} // namespace

Dialogs& Dialogs::current()
{
    return *Instance::get();
}

std::unique_ptr<Dialogs> Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    return Instance::install(std::move(dialogs));
}

void QtDialogs::message(const QString& text, const QString& title, QWidget* owner)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
    box.exec();
}

int QtDialogs::exec(QDialog& dialog)
{
    return dialog.exec();
}

void RecordingDialogs::message(const QString& text, const QString& title, QWidget*)
{
    messages.push_back({text, title});
}

int RecordingDialogs::exec(QDialog& dialog)
{
    if (onExec)
        return onExec(dialog);
    // With no hook set, the dialog is never shown, so the answer is whatever result the dialog
    // already holds. A test sets that result beforehand.
    return dialog.result();
}

ScopedRecordingDialogs::ScopedRecordingDialogs()
{
    auto recording = std::make_unique<RecordingDialogs>();
    m_recording = recording.get();
    m_previous = Dialogs::install(std::move(recording));
}

ScopedRecordingDialogs::~ScopedRecordingDialogs()
{
    Dialogs::install(std::move(m_previous));
}
