/*
 * Reads a statement's whole answer into memory while the RecordSet is being built. The constructor
 * first skips results that have no columns. describeColumns then records names and types, readAll
 * fetches every row through readColumn, and drainRest consumes any later results so their
 * diagnostics reach the connection. Field, MoveNext and MoveFirst after that work only on m_rows,
 * with m_current and m_eof marking the position. A failure partway through the answer is kept in
 * m_break, and the MoveNext that steps past the last kept row throws it once. Close empties the
 * rows and marks the set not open.
 */
#include "db/record_set.h"

#include "common/station_error.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <string>

RecordSet::RecordSet(Connection& connection, OdbcHandle statement)
{
    // A null statement leaves the object as a default one would be: not open, and at Eof.
    if (!statement)
        return;
    // A procedure may answer counts or messages before its rows: move on to
    // the first result that has columns.
    SQLSMALLINT count = 0;
    while (true) {
        // A failing SQLNumResultCols counts as no columns, so the loop asks for the next result
        // instead of stopping.
        if (!Odbc::succeeded(SQLNumResultCols(statement.get(), &count)))
            count = 0;
        if (count > 0)
            break;
        const SQLRETURN rc = SQLMoreResults(statement.get());
        // Each step's diagnostics go to the connection before the next SQLMoreResults can replace
        // them.
        connection.takeErrors(statement);
        // SQL_NO_DATA, or an error, ends the search with count still 0, so the set stays closed.
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
    }
    if (count <= 0)
        return;
    describeColumns(statement.get());
    readAll(connection, statement.get());
    // drainRest runs only when every row was read without a break.
    if (!m_break)
        drainRest(connection, statement);
    m_open = true;
    // A select that matches no rows is open but at Eof, with m_current set to -1.
    m_eof = m_rows.isEmpty();
    m_current = m_eof ? -1 : 0;
    // Close clears m_break, so its text is copied before Close runs.
    if (m_eof && m_break) {
        // The very first row could not be read.
        const QString text = *m_break;
        Close();
        throw StationError(text);
    }
}

void RecordSet::describeColumns(SQLHSTMT statement)
{
    SQLSMALLINT count = 0;
    // Columns are described by their 1-based number, from 1 up to the count read here.
    SQLNumResultCols(statement, &count);
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        // The return value is not checked; a name longer than the 256-byte buffer comes back
        // truncated.
        SQLDescribeCol(statement, i, name, sizeof name, &nameLength, &type, &size, &decimals, &nullable);
        Column column;
        column.name = QString::fromUtf8(reinterpret_cast<const char*>(name));
        column.sqlType = type;
        column.scale = decimals;
        // The exact spelling answers most look-ups without folding case.
        m_index.insert(column.name, m_columns.size());
        m_index.insert(column.name.toLower(), m_columns.size());
        m_names.append(column.name);
        m_columns.append(column);
    }
}

void RecordSet::readAll(Connection& connection, SQLHSTMT statement)
{
    while (true) {
        // SQL_NO_DATA is the normal end of the rows.
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA)
            return;
        if (!Odbc::succeeded(rc)) {
            const ErrorRecords records = Odbc::diagnostics(SQL_HANDLE_STMT, statement);
            QString text = QStringLiteral("Reading the database answer failed.");
            for (const ErrorRecord& record : records)
                text += QStringLiteral("\r\n[%1] %2").arg(record.SqlState, record.Description);
            // The connection is marked suspect; the rows fetched before the failure stay in
            // m_rows, and the failure waits in m_break.
            connection.markSuspect();
            m_break = connection.masked(text);
            return;
        }
        QVector<QVariant> row;
        row.reserve(m_columns.size());
        try {
            for (int i = 0; i < m_columns.size(); ++i)
                row.append(readColumn(statement, static_cast<SQLUSMALLINT>(i + 1), m_columns[i]));
        } catch (const StationError& error) {
            connection.markSuspect();
            m_break = error.message();
            return;
        }
        m_rows.append(std::move(row));
    }
}

void RecordSet::drainRest(Connection& connection, const OdbcHandle& statement)
{
    // What follows the rows (a procedure's status, its counts, messages and
    // errors it raised after its select) is read to the end: its records
    // count for the call as those before the rows do, and a driver that
    // talks to a server would otherwise cancel the unread rest on the wire
    // when the statement is freed.
    while (true) {
        // SQL_NO_DATA after the last result, or any error, ends the loop.
        const SQLRETURN rc = SQLMoreResults(statement.get());
        connection.takeErrors(statement);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            return;
    }
}

namespace {

// Reads a character or binary column in pieces until the driver has no more.
bool readPieces(SQLHSTMT statement, SQLUSMALLINT index, SQLSMALLINT cType, QByteArray* out)
{
    out->clear();
    char buffer[4096];
    // For character data the driver spends one byte on a terminating null, so each call yields at
    // most 4095 bytes of text; binary data fills all 4096.
    const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : 0;
    while (true) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement, index, cType, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA)
            return true;
        if (!Odbc::succeeded(rc))
            throw StationError(QStringLiteral("A column of the database answer could not be read."));
        // A null value shows on the first call; false tells readColumn to return a null QVariant.
        if (indicator == SQL_NULL_DATA)
            return false;
        SQLLEN got = 0;
        // Example: a 10000-byte text reports 10000 and keeps 4095, then reports 5905 and keeps
        // 4095, then reports 1810, keeps 1810 and returns SQL_SUCCESS. SQL_NO_TOTAL is also
        // treated as a full buffer.
        if (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer) - terminator)
            got = static_cast<SQLLEN>(sizeof buffer) - terminator;
        else
            got = indicator;
        out->append(buffer, got);
        // SQL_SUCCESS_WITH_INFO means more of the value remains; SQL_SUCCESS means this piece was
        // the last.
        if (rc == SQL_SUCCESS)
            return true;
    }
}

} // namespace

QVariant RecordSet::readColumn(SQLHSTMT statement, SQLUSMALLINT index, const Column& column)
{
    SQLLEN indicator = 0;
    // readAll calls this for columns in ascending order, once each, which is the order SQLGetData
    // usually requires.
    switch (column.sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER: {
        SQLINTEGER value = 0;
        // For fixed-size C types the driver ignores the buffer length, so 0 is passed.
        if (!Odbc::succeeded(SQLGetData(statement, index, SQL_C_SLONG, &value, 0, &indicator)))
            break;
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(static_cast<int>(value));
    }
    case SQL_BIGINT: {
        SQLBIGINT value = 0;
        if (!Odbc::succeeded(SQLGetData(statement, index, SQL_C_SBIGINT, &value, 0, &indicator)))
            break;
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(static_cast<qlonglong>(value));
    }
    case SQL_BIT: {
        SQLCHAR value = 0;
        if (!Odbc::succeeded(SQLGetData(statement, index, SQL_C_BIT, &value, 0, &indicator)))
            break;
        // A bit arrives as the number the server stores (0 or 1), so a
        // comparison with 1 holds for a set bit.
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(value != 0 ? 1 : 0);
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double value = 0;
        if (!Odbc::succeeded(SQLGetData(statement, index, SQL_C_DOUBLE, &value, 0, &indicator)))
            break;
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(value);
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
        // Read as text so whole numbers stay exact.
        QByteArray text;
        if (!readPieces(statement, index, SQL_C_CHAR, &text))
            return QVariant();
        // Latin-1 is enough for digits, a sign and a point; trimming drops any surrounding blanks
        // before parsing.
        const QString number = QString::fromLatin1(text).trimmed();
        // Example: scale 0 turns "123456789012345678" into an exact qlonglong, while scale 2 turns
        // "12.50" into the double 12.5. A scale-0 value too large for qlonglong falls back to
        // double.
        if (column.scale == 0) {
            bool ok = false;
            const qlonglong whole = number.toLongLong(&ok);
            if (ok)
                return QVariant(whole);
        }
        return QVariant(number.toDouble());
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT value = {};
        if (!Odbc::succeeded(SQLGetData(statement, index, SQL_C_TYPE_TIMESTAMP, &value, sizeof value, &indicator)))
            break;
        if (indicator == SQL_NULL_DATA)
            return QVariant();
        return QVariant(QDateTime(QDate(value.year, value.month, value.day),
                                  QTime(value.hour, value.minute, value.second,
                                        static_cast<int>(value.fraction / 1000000))));
    }
    case SQL_TYPE_DATE:
    case SQL_DATE: {
        SQL_DATE_STRUCT value = {};
        if (!Odbc::succeeded(SQLGetData(statement, index, SQL_C_TYPE_DATE, &value, sizeof value, &indicator)))
            break;
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(QDate(value.year, value.month, value.day));
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        QByteArray bytes;
        if (!readPieces(statement, index, SQL_C_BINARY, &bytes))
            return QVariant();
        return QVariant(bytes);
    }
    // Character types, and any type not listed above, are read as text and decoded as UTF-8.
    default: {
        QByteArray text;
        if (!readPieces(statement, index, SQL_C_CHAR, &text))
            return QVariant();
        return QVariant(QString::fromUtf8(text));
    }
    }
    // This is reached only through a break after a failed SQLGetData in a fixed-size branch;
    // readAll turns the throw into a kept break.
    throw StationError(QStringLiteral("The column %1 of the database answer could not be read.").arg(column.name));
}

int RecordSet::columnIndex(const QString& name) const
{
    // The exact spelling is tried first; then, for a column named DOC_ID, "Doc_Id" matches through
    // the lowercase key "doc_id".
    auto found = m_index.constFind(name);
    if (found == m_index.constEnd())
        found = m_index.constFind(name.toLower());
    return found == m_index.constEnd() ? -1 : found.value();
}

bool RecordSet::hasField(const QString& name) const
{
    return columnIndex(name) >= 0;
}

QVariant RecordSet::Field(const QString& name) const
{
    // The checks run in this order (closed, unknown name, then Eof), so a misspelled name is
    // reported even when the answer is empty.
    if (!m_open)
        throw StationError(QStringLiteral("Operation is not allowed when the object is closed."));
    const int index = columnIndex(name);
    if (index < 0)
        throw StationError(QStringLiteral("Item cannot be found in the collection: %1").arg(name));
    if (m_eof)
        throw StationError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    return m_rows.at(m_current).value(index);
}

void RecordSet::MoveNext()
{
    if (!m_open)
        throw StationError(QStringLiteral("Operation is not allowed when the object is closed."));
    if (m_eof)
        throw StationError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    // Example: with 3 rows, m_current goes from 0 to 1 to 2, and the third MoveNext sets m_eof and
    // throws any kept break.
    if (m_current + 1 < m_rows.size()) {
        ++m_current;
        return;
    }
    // m_eof is set before the throw, so the set stays at its end even when the break is reported.
    m_eof = true;
    if (m_break) {
        // Told once; going over the rows again after MoveFirst ends quietly.
        const QString text = *m_break;
        m_break.reset();
        throw StationError(text);
    }
}

void RecordSet::MoveFirst()
{
    if (!m_open)
        throw StationError(QStringLiteral("Operation is not allowed when the object is closed."));
    // With no rows the set stays at Eof.
    if (m_rows.isEmpty())
        return;
    m_current = 0;
    m_eof = false;
}

void RecordSet::Close()
{
    // m_columns and m_index are kept, so hasField and fieldNames still answer after Close.
    m_open = false;
    m_eof = true;
    m_rows.clear();
    m_current = -1;
    m_break.reset();
}
