#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

// The station's one road to modal message boxes and modal dialogs, so a test
// can read what the technician would have seen and answer at once.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message box with a single OK button.
    virtual void message(const QString& text, const QString& title, QWidget* owner = nullptr) = 0;

    // Shows a dialog modally and returns its result code.
    virtual int exec(QDialog& dialog) = 0;

    // The process-wide instance; Qt message boxes until another is installed.
    static Dialogs& current();
    // Installs a replacement and returns the previous one.
    static std::unique_ptr<Dialogs> install(std::unique_ptr<Dialogs> dialogs);
};

// Production: QMessageBox and QDialog::exec.
class QtDialogs : public Dialogs {
public:
    void message(const QString& text, const QString& title, QWidget* owner = nullptr) override;
    int exec(QDialog& dialog) override;
};

// Tests: keeps every message, shows nothing. A dialog is not run; its
// result is the answer set in advance (or the dialog's current result), and
// an optional hook may act on the dialog first, as a technician would.
class RecordingDialogs : public Dialogs {
public:
    struct Message {
        QString text;
        QString title;
    };

    void message(const QString& text, const QString& title, QWidget* owner = nullptr) override;
    int exec(QDialog& dialog) override;

    std::vector<Message> messages;
    std::function<int(QDialog&)> onExec;
};

// Installs a recording instance for the lifetime of a scope (tests).
class ScopedRecordingDialogs {
public:
    ScopedRecordingDialogs();
    ~ScopedRecordingDialogs();
    RecordingDialogs& operator*() { return *m_recording; }
    RecordingDialogs* operator->() { return m_recording; }

private:
    RecordingDialogs* m_recording;
    std::unique_ptr<Dialogs> m_previous;
};
