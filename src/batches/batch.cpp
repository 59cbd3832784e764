/*
 * Builds the SQL text for the labrack batch procedures, runs it through Get_Recordset, and turns
 * the answers into Batch state and dialogs. Each public call first composes its statement with a
 * static builder, trimming and escaping values through TextRules and SqlLiteral, then reads the
 * first answer row's ERROR and MESSAGE columns. Get_Batch_Samples fills the shared `sample` vector
 * through Add_New_Batch_Sample. Save_Batch later turns that vector into comma lists for
 * set_batch_samples, so a save sends whatever the last load and any later additions left there.
 */
#include "batches/batch.h"

#include "common/dialogs.h"
#include "common/station_error.h"
#include "common/textrules.h"
#include "db/gateway.h"
#include "db/sql_literal.h"
#include "shell/employee.h"
#include "shell/session_globals.h"

#include <QLoggingCategory>

// Warnings logged here, such as a sample position that cannot be converted, go under
// station.batch.
Q_LOGGING_CATEGORY(lcBatch, "station.batch")

using TextRules::trimBlanks;

namespace {

// The lab code sent with the active batch query; Save_Batch writes the same text inline in its
// statement.
const QString kLabCode = QStringLiteral("KORVID");
const QString kTitle = QStringLiteral("Instrument batch");

// Null becomes an empty string, so a null column adds nothing to a built list or shown message.
QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// A batch statement whose answer is read must have run.
void requireOpen(const RecordSet& rs, const char* what)
{
    if (!rs.isOpen())
        throw StationError(QStringLiteral("The batch statement %1 failed.").arg(QLatin1String(what)));
}

// The procedures report success as ERROR 0; any other value marks the row as refused.
bool errorIsZero(const QVariant& error)
{
    return TextRules::toInt32(error) == 0;
}

// True when the answer's row carries ERROR 0; otherwise its MESSAGE is shown
// and the answer is false. Closes the result set either way.
bool acceptedOrShown(RecordSet& rs)
{
    const bool accepted = errorIsZero(rs.Field(QStringLiteral("ERROR")));
    if (!accepted)
        Dialogs::current().message(trimBlanks(text(rs.Field(QStringLiteral("MESSAGE")))), kTitle);
    rs.Close();
    return accepted;
}

} // namespace

QString Batch::batchIdText(const QVariant& batchId)
{
    // Only a valid, non-null, numeric value is written as a number. Empty, blank or non-numeric
    // input becomes the bare word null, so the statement passes SQL NULL instead of throwing.
    if (batchId.isValid() && !batchId.isNull() && TextRules::isNumeric(batchId)) {
        const QString trimmed = trimBlanks(batchId.toString());
        if (!trimmed.isEmpty())
            return SqlLiteral::wholeNumber(trimmed, QStringLiteral("@batch_id"));
    }
    return QStringLiteral("null");
}

QString Batch::activeBatchStatement(const QString& testGroup)
{
    // Selects open batches, not completed and not yet written to a file, for the trimmed test
    // group and lab KORVID; the nolock hint reads without waiting on writers' locks.
    return QStringLiteral("select  ibl.* ") + QStringLiteral("from    labrack.dbo.instrument_batch_log ibl (nolock) ")
        + QStringLiteral("Where   ibl.Date_Completed is null ") + QStringLiteral("and     ibl.[fileName] is null ")
        + QStringLiteral("and     test_group = '") + SqlLiteral::escaped(trimBlanks(testGroup)) + QStringLiteral("' ")
        + QStringLiteral("and     lab_code = '") + kLabCode + QStringLiteral("' ");
}

RecordSet Batch::get_active_batch(const QString& testGroup)
{
    return Get_Recordset(activeBatchStatement(testGroup), true, Gateway::Call::Read);
}

QString Batch::availableRacksStatement(const QString& instrumentId, const QString& testGroup)
{
    // Both values are trimmed, then escaped inside single quotes, so a quote in an instrument id
    // stays part of the literal.
    return QStringLiteral("exec labrack.dbo.get_BatchRacks_Available @instrument_id = '")
        + SqlLiteral::escaped(trimBlanks(instrumentId)) + QStringLiteral("', @test_group = '")
        + SqlLiteral::escaped(trimBlanks(testGroup)) + QStringLiteral("'");
}

RecordSet Batch::Get_Available_Racks(const QString& instrumentId, const QString& testGroup)
{
    return Get_Recordset(availableRacksStatement(instrumentId, testGroup), true, Gateway::Call::Read);
}

QString Batch::batchSamplesStatement(const QVariant& batchId, const QString& instrumentId, const QString& labCode,
                                     const QString& testGroup)
{
    // The text parameters go through SqlLiteral::quoted and the id through batchIdText, so a
    // missing batch id goes out as null.
    return QStringLiteral("exec labrack.dbo.get_batch_samples @batch_id = ") + batchIdText(batchId)
        + QStringLiteral(", ") + QStringLiteral("@lab_code = ") + SqlLiteral::quoted(trimBlanks(labCode))
        + QStringLiteral(", ") + QStringLiteral("@instrument_id = ") + SqlLiteral::quoted(trimBlanks(instrumentId))
        + QStringLiteral(", ") + QStringLiteral("@test_group = ") + SqlLiteral::quoted(trimBlanks(testGroup));
}

RecordSet Batch::Get_Batch_Samples(const QVariant& batchId, const QString& instrumentId, const QString& labCode,
                                   const QString& testGroup)
{
    const QString sql = batchSamplesStatement(batchId, instrumentId, labCode, testGroup);
    // The answer must have run; an empty one is returned as is and leaves `sample` untouched.
    RecordSet rs = Get_Recordset(sql, true);
    requireOpen(rs, "get_batch_samples");
    if (rs.Eof())
        return rs;
    // Only now is the previous list dropped, so an answer with no rows keeps the samples already
    // held.
    sample.clear();
    // Every loaded sample is stamped with the current employee, narrowed to 16 bits;
    // Add_New_Batch_Sample keeps it only when the sample has a weight.
    const QVariant empNum = QVariant::fromValue<std::int16_t>(g_Current_Employee->Emp_Num);
    while (!rs.Eof()) {
        // Rows whose ERROR is not 0 are skipped without a message, unlike the other calls, which
        // show MESSAGE.
        if (errorIsZero(rs.Field(QStringLiteral("ERROR")))) {
            const QVariant id = rs.Field(QStringLiteral("SAMPLE_ID"));
            Add_New_Batch_Sample(rs.Field(QStringLiteral("BATCH_ID")), rs.Field(QStringLiteral("POSITION")),
                                 id.isNull() ? id : QVariant(trimBlanks(id.toString())),
                                 rs.Field(QStringLiteral("SAMPLE_TYPE")), rs.Field(QStringLiteral("WEIGHT")), empNum);
        }
        rs.MoveNext();
    }
    // The loop left the set at its end; rewinding lets the caller read the rows from the first.
    rs.MoveFirst();
    return rs;
}

void Batch::Add_New_Batch_Sample(const QVariant& batchId, const QVariant& position, const QVariant& sampleId,
                                 const QVariant& sampleType, const QVariant& weight, const QVariant& empNum)
{
    // Trims text but keeps null as null, so an absent weight stays apart from an empty one.
    auto trimmed = [](const QVariant& value) {
        return value.isNull() ? value : QVariant(trimBlanks(value.toString()));
    };
    // The item is appended before its fields are read, so it stays in the list even when its
    // position cannot be converted.
    sample.emplace_back();
    Samples& item = sample.back();
    item.Batch_Id = batchId;
    // A position that is no 16-bit number is left at 0; the other values
    // are still taken.
    try {
        item.Position = TextRules::toInt16(position);
    } catch (const StationError& error) {
        qCWarning(lcBatch).noquote() << "batch sample position not set:" << error.message();
    }
    item.Sample_ID = trimmed(sampleId);
    if (!sampleType.isNull())
        item.Sample_Type = trimBlanks(sampleType.toString());
    item.Weight = trimmed(weight);
    // A sample without a weight gets no employee number, whatever empNum holds.
    item.Emp_Num = weight.isNull() ? QVariant() : empNum;
}

// Both values must be whole numbers; wholeNumber throws StationError before anything is sent.
QString Batch::deleteSampleStatement(const QVariant& batchId, const QVariant& position)
{
    return QStringLiteral("exec labrack.dbo.set_Batch_Sample_del @batch_id = ")
        + SqlLiteral::wholeNumber(batchId, QStringLiteral("@batch_id")) + QStringLiteral(", @position = ")
        + SqlLiteral::wholeNumber(position, QStringLiteral("@position"));
}

bool Batch::Del_Sample_Position(const QVariant& batchId, const QVariant& position)
{
    // Only the columns are asked for here: an answer without any (a
    // statement that failed, or one that answered nothing) is false.
    RecordSet rs = Get_Recordset(deleteSampleStatement(batchId, position), true);
    if (!rs.isOpen() || rs.fieldNames().isEmpty())
        return false;
    return acceptedOrShown(rs);
}

QString Batch::closeBatchStatement(const QVariant& batchId, const QString& fileName)
{
    // The id is trimmed before it is checked; the file name is escaped inside quotes and arrives
    // already trimmed from Set_Batch_Closed.
    return QStringLiteral("exec labrack.dbo.Set_Batch_Closed @batch_id = ")
        + SqlLiteral::wholeNumber(trimBlanks(text(batchId)), QStringLiteral("@batch_id"))
        + QStringLiteral(", ") + QStringLiteral("@file_name = '") + SqlLiteral::escaped(fileName)
        + QStringLiteral("'");
}

bool Batch::Set_Batch_Closed(const QVariant& batchId, const QVariant& fileName)
{
    // A null file name or a non-numeric id answers false without sending anything; a name that
    // trims to empty does the same.
    if (fileName.isNull() || !TextRules::isNumeric(batchId))
        return false;
    const QString f = trimBlanks(fileName.toString());
    if (f.isEmpty())
        return false;
    RecordSet rs = Get_Recordset(closeBatchStatement(batchId, f), true);
    requireOpen(rs, "Set_Batch_Closed");
    // An answer with no rows carries no verdict, which counts as not closed.
    if (rs.Eof())
        return false;
    return acceptedOrShown(rs);
}

bool Batch::Save_Batch(const QVariant& batchId, const QVariant& batchName, const QVariant& instrumentId,
                       const QString& testGroup)
{
    // Reset first, so every early return leaves it false.
    is_RackFull = false;
    bool result = false;
    // Only these two groups are accepted, compared as given, so "KF " with a trailing blank is
    // refused even though it trims to KF.
    if (instrumentId.isNull() || trimBlanks(testGroup).isEmpty()
        || (testGroup != QLatin1String("KF") && testGroup != QLatin1String("TAN Auto")))
        return result;

    const QString idText = batchIdText(batchId);
    QString nameText = QStringLiteral("null");
    if (batchName.isValid() && !batchName.isNull() && !trimBlanks(batchName.toString()).isEmpty())
        nameText = SqlLiteral::quoted(trimBlanks(batchName.toString()));
    const QString instrumentText = SqlLiteral::quoted(trimBlanks(instrumentId.toString()));
    const QString groupText = SqlLiteral::quoted(trimBlanks(testGroup));

    // Each sample adds a leading comma to every list, then the lists are quoted with a closing
    // double comma: sample ids A and B give ",A,B", written as ',A,B,,'. The four lists stay
    // aligned, one entry per sample, even when an entry is empty.
    QString ids, types, weights, emps;
    // Counts samples without an id, starting at -1, so is_RackFull ends true only when exactly one
    // sample lacks an id.
    int missing = -1;
    for (Samples& item : sample) {
        ids += QLatin1Char(',');
        types += QLatin1Char(',');
        weights += QLatin1Char(',');
        emps += QLatin1Char(',');
        // Sets the item's own Emp_Num to empty text instead of null; the written entry is empty
        // either way, since text() also turns null into empty.
        if (!item.Weight.isNull() && item.Emp_Num.isNull())
            item.Emp_Num = QStringLiteral("");
        ids += SqlLiteral::escaped(text(item.Sample_ID));
        types += SqlLiteral::escaped(item.Sample_Type);
        weights += SqlLiteral::escaped(text(item.Weight));
        emps += SqlLiteral::escaped(text(item.Emp_Num));
        if (item.Sample_ID.isNull() || trimBlanks(item.Sample_ID.toString()).isEmpty())
            ++missing;
    }
    // With no samples the lists stay empty, no statement is sent, and the call answers false.
    if (!ids.isEmpty()) {
        auto wrap = [](const QString& list) { return QLatin1Char('\'') + list + QStringLiteral(",,'"); };
        ids = wrap(ids);
        types = wrap(types);
        weights = wrap(weights);
        emps = wrap(emps);
    }
    if (!ids.isEmpty() && !types.isEmpty()) {
        const QString sep = QStringLiteral(", ");
        const QString sql = QStringLiteral("exec labrack.dbo.set_batch_samples    @batch_id = ") + idText
            + sep + QStringLiteral("@batch_name = ") + nameText + sep + QStringLiteral("@sample_id = ") + ids
            + sep + QStringLiteral("@sample_type = ") + types + sep + QStringLiteral("@weight = ") + weights
            + sep + QStringLiteral("@emp_num = ") + emps + sep + QStringLiteral("@instrument_id = ")
            + instrumentText + sep + QStringLiteral("@test_group = ") + groupText + sep
            + QStringLiteral("@lab_code = 'KORVID'");
        RecordSet rs = Get_Recordset(sql, true);
        requireOpen(rs, "set_batch_samples");
        if (!rs.Eof()) {
            if (errorIsZero(rs.Field(QStringLiteral("ERROR")))) {
                // On success the server's batch id and name replace the object's, so a batch saved
                // with a null id takes the id the server answered.
                Batch_Id = rs.Field(QStringLiteral("BATCH_ID"));
                Batch = text(rs.Field(QStringLiteral("BATCH_NAME")));
                result = true;
            } else {
                Dialogs::current().message(QStringLiteral("Error occured during save:\r\n\r\n")
                                               + trimBlanks(text(rs.Field(QStringLiteral("MESSAGE")))),
                                           kTitle);
            }
            rs.Close();
        }
    }
    // Set even when nothing was sent or the save was refused.
    is_RackFull = missing == 0;
    return result;
}
