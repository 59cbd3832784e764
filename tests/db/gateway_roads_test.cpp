// A read answers the station the same through FreeTDS and `labsim serve`
// as through labsim's own driver: the same columns, each value of the same
// type and the same value (dates, bits, decimals, blanks of char columns,
// empty text apart from null), the same records with the same numbers,
// also where a procedure's counts come ahead of its rows or its messages
// after them.

#include "db/connection.h"
#include "db/record_set.h"
#include "support/freetds_road.h"
#include "support/labsim_file.h"
#include "support/labsim_server.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Answer {
    QStringList columns;
    QList<QVariantList> rows;
    QStringList records; // "STATE number text"
    bool open = false;
};

Answer readThrough(const QString& connectionString, const QString& sql)
{
    Answer answer;
    std::shared_ptr<Connection> connection = Connection::open(connectionString, Connection::Options());
    RecordSet rows(*connection, connection->execute(sql));
    answer.open = rows.isOpen();
    answer.columns = rows.fieldNames();
    for (; !rows.Eof(); rows.MoveNext()) {
        QVariantList row;
        for (const QString& column : answer.columns)
            row << rows.Field(column);
        answer.rows << row;
    }
    // A driver names itself ahead of the server's text ("[FreeTDS][SQL
    // Server]..."), as ODBC drivers do; the station shows the text as it
    // comes, the comparison looks past the names.
    static const QRegularExpression names(QStringLiteral("^(\\[[^\\]]*\\])+"));
    for (const ErrorRecord& record : connection->Errors())
        answer.records << QStringLiteral("%1 %2 %3")
                              .arg(record.SqlState)
                              .arg(record.Number)
                              .arg(QString(record.Description).remove(names));
    return answer;
}

QString shown(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("null");
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(value.typeName()), value.toString());
}

struct Read {
    const char* name;
    const char* sql;
};

// Takes both roads itself, so it is registered once, on the run inside the
// process (by the suite's name); the guard is for a run by hand.
class BothRoadsInProcess : public ::testing::TestWithParam<Read> {
protected:
    static void SetUpTestSuite()
    {
        s_lab = new LabsimFile;
        s_server = new LabsimServer(s_lab->path(), {});
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_lab;
    }
    static inline LabsimFile* s_lab = nullptr;
    static inline LabsimServer* s_server = nullptr;
};

TEST_P(BothRoadsInProcess, AnswerTheSame)
{
    if (TestSupport::overFreeTds())
        GTEST_SKIP() << "takes both roads itself; runs once, from inside the process";
    const QString sql = QString::fromUtf8(GetParam().sql);
    const Answer inside = readThrough(s_lab->connectionString(), sql);
    const Answer network = readThrough(s_lab->freeTdsConnectionString(s_server->port()), sql);

    EXPECT_EQ(network.open, inside.open);
    EXPECT_EQ(network.columns, inside.columns);
    ASSERT_EQ(network.rows.size(), inside.rows.size());
    for (qsizetype r = 0; r < inside.rows.size(); ++r) {
        for (qsizetype c = 0; c < inside.columns.size() && c < network.rows[r].size(); ++c)
            EXPECT_EQ(shown(network.rows[r][c]), shown(inside.rows[r][c]))
                << "row " << r << " column " << inside.columns[c].toStdString();
    }
    EXPECT_EQ(network.records, inside.records);
}

INSTANTIATE_TEST_SUITE_P(
    Gateway, BothRoadsInProcess,
    ::testing::Values(
        Read{"rack", "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0001', @test_group = 'SCREEN'"},
        Read{"sample", "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100021, @labcode = 'KORVID', "
                       "@status = 'READY', @histories = 'N'"},
        Read{"counts", "select * from labrack.dbo.TBL_TestGroup_Count('KORVID',null) "},
        // Updates first, then the new state: counts ahead of the rows.
        Read{"save", "exec lab.dbo.tgrp_Screen_upd @labid = 4100022, @saveaction = 'UPDATE', @testgroup = 'SCREEN', "
                     "@silt = 'LTMOD', @completed = 'N', @runno = 1, @status_visual = -1, @status_spat = -1, "
                     "@status_image = -1"},
        Read{"text_kinds", "select '' as empty, null as missing, '04100021  ' as blanks, 'Grüße' as accents"},
        Read{"note_ahead_of_rows", "select print('note') as a, 7 as n"},
        Read{"error", "select raise_error('refused') as x"},
        Read{"unknown_procedure", "exec lab.dbo.no_such_procedure @labid = 1"},
        Read{"syntax", "selec 1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
