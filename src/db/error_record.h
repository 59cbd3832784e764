#pragma once

#include <QList>
#include <QString>
#include <cstdint>

// One diagnostic record of a connection after a statement. Number is 0 for
// an informational record (SQLSTATE class 01), otherwise the driver's native
// error number, or -1 where the driver gives none.
struct ErrorRecord {
    std::int32_t Number = 0;
    QString Description;
    QString SqlState;
};

using ErrorRecords = QList<ErrorRecord>;
