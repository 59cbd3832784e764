/*
 * Builds and runs three stored-procedure calls for a particle count: a repeat insert, a result
 * import and a test action. Each *Statement method only composes the SQL text, escaping values
 * with SqlLiteral, so the text can be built without a database. The matching action method sends
 * that text through firstRowText and compares one status column of the first row with an expected
 * word. A failed statement throws. An empty answer or a different status gives false, or saveOk
 * false.
 */
#include "records/prt_count.h"

#include "common/station_error.h"
#include "common/textrules.h"
#include "db/gateway.h"
#include "db/sql_literal.h"

#include <optional>

using TextRules::trimBlanks;

namespace {

// A value as it goes between the quotes of its piece; null inserts nothing.
QString inner(const QVariant& value)
{
    // A null value leaves the quotes empty, so a null count is sent as '' and not as null.
    return value.isNull() ? QString() : SqlLiteral::escaped(value.toString());
}

// Runs a statement and gives the trimmed text of one column of its first
// row, or nothing when there is no row. A failed statement is an error.
std::optional<QString> firstRowText(const QString& sql, const QString& column)
{
    RecordSet rs = Get_Recordset(sql, true);
    if (!rs.isOpen())
        throw StationError(QStringLiteral("The particle count statement failed."));
    if (rs.Eof())
        return std::nullopt;
    // Trimming lets a padded status such as 'READY ' still match.
    const QString text = trimBlanks(rs.Field(column).toString());
    rs.Close();
    return text;
}

} // namespace

QString PrtCount::redoStatement(const QString& labNumber, const QString& technician) const
{
    // Only the lab number, lab code and technician vary. The technician is trimmed before
    // escaping, so ' T1 ' appears as (T1) in @comments.
    return QStringLiteral("exec Lab.dbo.labtrack_inserttest  @labnumber = '") + SqlLiteral::escaped(labNumber)
        + QStringLiteral("', ") + QStringLiteral("@labcode = '") + SqlLiteral::escaped(Lab_Code)
        + QStringLiteral("', ") + QStringLiteral("@testgrp = 'PrtCount', ") + QStringLiteral("@class = 'REDO', ")
        + QStringLiteral("@comments = 'Test inserted by technician (")
        + SqlLiteral::escaped(trimBlanks(technician)) + QStringLiteral(")',") + QStringLiteral("@return_status = 'Y'");
}

bool PrtCount::Redo_Sample(const QString& labNumber, const QString& technician)
{
    const auto status = firstRowText(redoStatement(labNumber, technician), QStringLiteral("STATUS"));
    // READY is the only status that counts as success; any other word, or no row, gives false.
    return status && *status == QLatin1String("READY");
}

QString PrtCount::resultsStatement(const QString& labNumber, std::int16_t empNum, const QVariant& sampleVolume,
                                   const std::array<QVariant, 7>& counts) const
{
    // Pieces line up with counts by index: counts[0] goes to @pc2m and counts[6] to @pc200m.
    static const char* const pieces[7] = {"@pc2m = '", "@pc5m = '", "@pc15m = '", "@pc25m = '",
                                          "@pc50m = '", "@pc100m = '", "@pc200m = '"};
    QString sql = QStringLiteral("exec Lab.dbo.import_PC002 @labnumber = '") + SqlLiteral::escaped(labNumber)
        + QStringLiteral("', ") + QStringLiteral("@instrumentid = 'PC002', ")
        + QStringLiteral("@filename = 'USER_INTERFACE', ") + QStringLiteral("@labcode = '")
        + SqlLiteral::escaped(Lab_Code) + QStringLiteral("', ") + QStringLiteral("@method = 'ISO4406', ")
        + QStringLiteral("@sampleVolume = '") + inner(sampleVolume) + QStringLiteral("', ")
        + QStringLiteral("@factorVolume = 1, ");
    // Each piece opens a quote and the appended text closes it, so every count goes quoted, for
    // example @pc5m = '140', .
    for (std::size_t k = 0; k < counts.size(); ++k)
        sql += QLatin1String(pieces[k]) + inner(counts[k]) + QStringLiteral("', ");
    // @empnum is sent bare as a number; an int16 needs no check, unlike the QVariant in
    // removeStatement.
    sql += QStringLiteral("@empnum = ") + QString::number(empNum) + QStringLiteral(", ") + QStringLiteral("@test = 'N' ");
    return sql;
}

void PrtCount::Save_Results(const QString& labNumber, std::int16_t empNum, const QVariant& sampleVolume,
                            const std::array<QVariant, 7>& counts, const QString&)
{
    const auto status = firstRowText(resultsStatement(labNumber, empNum, sampleVolume, counts), QStringLiteral("STATUS"));
    // saveOk is overwritten on each call, so it reflects only the last import; only DONE sets it
    // true.
    saveOk = status && *status == QLatin1String("DONE");
}

QString PrtCount::removeStatement(const QString& labNumber, const QString& testAction, const QVariant& empNum) const
{
    // wholeNumber is given the name @empnum for its error and validates empNum while the text is
    // built.
    return QStringLiteral("exec lab.dbo.labtrack_testaction @labnumber = '") + SqlLiteral::escaped(labNumber)
        + QStringLiteral("', ") + QStringLiteral("@empnum = ") + SqlLiteral::wholeNumber(empNum, QStringLiteral("@empnum"))
        + QStringLiteral(", ") + QStringLiteral("@labcode = '") + SqlLiteral::escaped(Lab_Code)
        + QStringLiteral("', ") + QStringLiteral("@testgrp = 'PrtCount', ") + QStringLiteral("@testaction = '")
        + SqlLiteral::escaped(testAction) + QStringLiteral("' ");
}

bool PrtCount::Remove_Sample(const QString& labNumber, const QString& testAction, const QVariant& empNum)
{
    // Unlike the other two calls, this one reads its status from LAB_STATUS.
    const auto status = firstRowText(removeStatement(labNumber, testAction, empNum), QStringLiteral("LAB_STATUS"));
    return status && *status == QLatin1String("DONE");
}
