#include "dialogs.h"

#include <QDialog>
#include <QMessageBox>

namespace {
std::unique_ptr<Dialogs>& instance()
{
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
    return dialogs;
}
} // namespace

Dialogs& Dialogs::current()
{
    return *instance();
}

std::unique_ptr<Dialogs> Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    std::unique_ptr<Dialogs> previous = std::move(instance());
    instance() = std::move(dialogs);
    return previous;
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
