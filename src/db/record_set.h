#pragma once

#include "db/connection.h"
#include "db/odbc_handle.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

#include <optional>

// A result set read by column name, forward from the first row. A result set of a failed
// statement is not open and reads as having no rows; reading a column from
// it, or past the last row, throws StationError.
//
// The whole answer is read when the result set is made, so the connection
// is free again as soon as the statement's call returns, and moving from row
// to row never waits for the database. An answer that breaks off (a lost
// link) keeps the rows read before the break; the break is reported by the
// MoveNext that reaches it, as if it had been read only then.
class RecordSet {
public:
    // Not open, no rows.
    RecordSet() = default;
    // Takes a statement that has run and reads its answer. A first row that
    // cannot be read throws StationError.
    RecordSet(Connection& connection, OdbcHandle statement);

    RecordSet(RecordSet&&) noexcept = default;
    RecordSet& operator=(RecordSet&&) noexcept = default;
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // True when there is no current row (always true when not open).
    bool Eof() const { return !m_open || m_eof; }
    bool isOpen() const { return m_open; }

    // The current row's value of a column, matched without regard to case;
    // SQL null is a null QVariant.
    QVariant Field(const QString& name) const;
    bool hasField(const QString& name) const;
    QStringList fieldNames() const { return m_names; }

    // Advances to the next row. A failure (a lost connection) throws
    // StationError and leaves the result set at its end.
    void MoveNext();

    // Goes back to the first row. The rows already read are kept, so the
    // answer is not asked for again; rows not yet read still come from the
    // database.
    void MoveFirst();

    // Lets go of the rows.
    void Close();

private:
    struct Column {
        QString name;
        SQLSMALLINT sqlType = 0;
        SQLSMALLINT scale = 0;
    };

    void describeColumns(SQLHSTMT statement);
    // Reads every row; a failure after the first row is kept in m_break.
    void readAll(Connection& connection, SQLHSTMT statement);
    // Reads past every further result of the statement.
    static void drainRest(Connection& connection, const OdbcHandle& statement);
    static QVariant readColumn(SQLHSTMT statement, SQLUSMALLINT index, const Column& column);

    QVector<Column> m_columns;
    QStringList m_names;
    int columnIndex(const QString& name) const;

    QHash<QString, int> m_index; // exact and lower-case name -> column
    QVector<QVector<QVariant>> m_rows; // every row read so far
    qsizetype m_current = -1;          // index of the current row in m_rows
    std::optional<QString> m_break;    // why the answer broke off after the last row
    bool m_open = false;
    bool m_eof = true;
};
