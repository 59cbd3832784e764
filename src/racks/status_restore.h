#pragma once

#include "shell/form_header.h"

#include <QString>
#include <utility>

// Restores the header's status line when the work that wrote it ends, also
// when that work fails.
class StatusRestore {
public:
    explicit StatusRestore(QString previous)
        : m_previous(std::move(previous)) {}
    ~StatusRestore()
    {
        if (m_restore)
            Set_Status(m_previous);
    }
    StatusRestore(const StatusRestore&) = delete;
    StatusRestore& operator=(const StatusRestore&) = delete;
    // Leaves another text on the line at the end instead.
    void replaceWith(const QString& text) { m_previous = text; }
    void keep() { m_restore = false; }

private:
    QString m_previous;
    bool m_restore = true;
};
