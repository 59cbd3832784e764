#pragma once

#include "db/connection.h"
#include "db/odbc_handle.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

// A result set read by column name, forward from the first row. A result set of a failed
// statement is not open and reads as having no rows; reading a column from
// it, or past the last row, throws StationError. The connection stays open
// while the result set is open and closes with it.
class RecordSet {
public:
    // Not open, no rows.
    RecordSet() = default;
    // Takes a statement that has run; reads its first row.
    RecordSet(std::shared_ptr<Connection> connection, OdbcHandle statement);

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

    // Releases the statement and the connection.
    void Close();

private:
    struct Column {
        QString name;
        SQLSMALLINT sqlType = 0;
        SQLSMALLINT scale = 0;
    };

    void describeColumns();
    void fetch();
    QVariant readColumn(SQLUSMALLINT index, const Column& column);

    std::shared_ptr<Connection> m_connection;
    OdbcHandle m_statement; // declared after the connection: released first
    QVector<Column> m_columns;
    QStringList m_names;
    int columnIndex(const QString& name) const;

    QHash<QString, int> m_index; // exact and lower-case name -> column
    QVector<QVector<QVariant>> m_rows; // every row read so far
    qsizetype m_current = -1;          // index of the current row in m_rows
    bool m_open = false;
    bool m_eof = true;
};
