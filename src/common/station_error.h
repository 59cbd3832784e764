#pragma once

#include <QString>
#include <stdexcept>

// An unexpected failure that ends the current operation. The event guard
// catches it, logs it and shows its text; nothing below the guard catches it.
class StationError : public std::runtime_error {
public:
    explicit StationError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};
