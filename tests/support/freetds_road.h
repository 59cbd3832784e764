#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The laboratory's road to its server, for tests: unixODBC, FreeTDS's
// driver and `labsim serve` over loopback TCP, in place of labsim's own
// driver inside the process.
namespace TestSupport {

// Whether this test process takes that road: STATION_TEST_ROAD=freetds in
// its environment (CTest sets it for the second run of a suite).
bool overFreeTds();

// A fixture whose cases mean something inside the process only: errors
// raised ahead of rows, a construct of labsim's own; through unixODBC the
// driver manager fails the whole statement and lets nobody read on. Such a
// suite's name ends in InProcess, so it is registered on that road alone;
// the guard is for a run by hand.
template <class Fixture>
class InProcessOnly : public Fixture {
protected:
    void SetUp() override
    {
        if (overFreeTds())
            GTEST_SKIP() << "an error raised ahead of rows means nothing through unixODBC";
        Fixture::SetUp();
    }
};

// A FreeTDS data source for a server on a loopback port, named after the
// port: a server section in freetds.conf and a DSN in odbc.ini. The files
// live in a folder of the process's own, beside a copy of the build's
// drivers and its labsim DSN; ODBCSYSINI, ODBCINI and FREETDSCONF point
// there from the first call on (processes the test starts inherit them).
QString freeTdsDataSource(int port);

// The serve options for the fault knobs of a connection string's keys:
// "StatementDelayMs=50;FailStatement=12" gives {"--statement-delay-ms",
// "50", "--fail-statement", "2"} when the file has received 10 statements.
// A knob that names the n-th statement counts, on labsim's own driver, the
// statements this process sent the file; a server counts from its start,
// so the statements received so far are taken off.
QStringList serveOptions(const QString& knobs, qint64 statementsSoFar);

// Whether the knobs name a statement or a connect by its number: such a
// server is good for one use and never shared.
bool countsStatements(const QString& knobs);

} // namespace TestSupport
