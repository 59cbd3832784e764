// The station's database work at the bench, against labsim with the delays
// of a laboratory network (20 ms per connect, 2 ms per statement): logging
// in, loading a rack, opening a sample and saving a full rack of rated
// samples. Each action is run with a new connection for every call (pool
// capacity 0, as the station did before) and with connections kept (the
// pool as the station runs it). Besides the time, each reports per
// iteration the statements the database received, the connections opened,
// and two ratios measured in the same run:
//  - ratio: to the sum of its statements' delays, one statement's delay
//    being what a trivial statement costs on an open connection through
//    bare ODBC (BM_StatementDelay);
//  - vs_bare: to the same statement texts (read back from the journal)
//    replayed through bare ODBC on one open connection, which adds the
//    database's own work on them: what no gateway can go below.
// Goal: every ratio of the kept connections within 1.3.
// With STATION_TEST_ROAD=freetds in the environment every connection goes
// the laboratory's road instead: unixODBC, FreeTDS's driver and `labsim
// serve` on loopback with the same delays (vs_bare goal there: 1.1).
// Arg 1 is the laboratory's size: the demo's racks, samples, tests and
// results that many times over (labsim seed --scale). Goal: at 100 times the
// kept connections' figures within 0.2 ms per statement of the demo's size.
// BM_LoginToRack is what the technician waits for between Enter on the
// password and the rack taken: the login, the priority buttons, the rack
// listing, the first rack loaded and acquired (the automatic choice's timer
// aside). Goal: at 100 times within 0.2 s of the demo's size. Its CPU
// column is the whole process's CPU time (every thread: the gateway's
// worker and, on the in-process road, labsim's driver and SQLite), the work
// whatever else loads the machine; the wall time stays beside it. On the
// FreeTDS road the server's work is in another process and not counted.
// BM_SaveRackReadingFirst is the rack save with the read of each sample's
// stored ratings that comes before its save (to find what another station
// changed meanwhile); vs_save_alone is its time over BM_SaveRack's with the
// same pool, in the same run.
#include "bench_lab.h"
#include "bench_support.h"

#include "common/interface_wait.h"
#include "db/gateway.h"
#include "racks/rack.h"
#include "records/screen.h"
#include "records/stored_ratings.h"
#include "shell/employee.h"
#include "shell/session_globals.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The time of one statement's delay on an open connection, in ms.
double g_statementMs = 0;
// BM_SaveRack's time per rack at the demo's size, in ms, by pool capacity.
std::map<std::int64_t, double> g_saveRackMs;

// The laboratory's size the running benchmark uses (its arg 1).
int g_copies = 1;

// One file for each size, made when first asked for.
LabsimFile& lab()
{
    static std::map<int, std::unique_ptr<LabsimFile>> files;
    auto& file = files[g_copies];
    if (!file)
        file = std::make_unique<LabsimFile>(LabsimFile::Contents::Demo, g_copies);
    return *file;
}

// Arg 1 is the size.
void useSize(const benchmark::State& state)
{
    g_copies = static_cast<int>(state.range(1));
}

// The bench's delays, for a bare connection.
std::string labNetworkConnection()
{
    return lab().stationConnectionString(BenchLab::kLabNetwork).toStdString();
}

void BM_StatementDelay(benchmark::State& state)
{
    g_copies = 1;
    BenchSupport::BareConnection bare(labNetworkConnection());
    if (!bare.open()) {
        state.SkipWithError("connect failed");
        return;
    }
    const auto start = Clock::now();
    for (auto _ : state) {
        SQLHSTMT stmt = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, bare.dbc(), &stmt);
        SQLExecDirect(stmt, (SQLCHAR*)"select 1 as one", SQL_NTS);
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    g_statementMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
    state.counters["statement_ms"] = g_statementMs;
}

// The statements one run of an action sends, as the journal keeps them
// (the masked password put back).
template <class Action>
std::vector<std::string> statementsOf(Action&& action)
{
    lab().clearJournalMark();
    action();
    std::vector<std::string> texts;
    for (const QString& statement : lab().statementsSinceMark()) {
        std::string text = statement.toStdString();
        if (const auto at = text.find("@UserPassword = '****'"); at != std::string::npos)
            text.replace(at, 22, "@UserPassword = 'tom2002'");
        texts.push_back(text);
    }
    return texts;
}

// Milliseconds one replay of the statements takes through bare ODBC.
double bareReplayMs(const std::vector<std::string>& statements, int times)
{
    BenchSupport::BareConnection bare(labNetworkConnection());
    if (!bare.open())
        return 0;
    for (const std::string& sql : statements) // warm
        bare.run(sql);
    const auto start = Clock::now();
    for (int i = 0; i < times; ++i)
        for (const std::string& sql : statements)
            bare.run(sql);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / times;
}

// Runs one action as a benchmark: arg 0 is the pool capacity. The first run
// (not timed) opens the connection a kept pool would already hold.
// Returns the time of one run, in ms.
template <class Action>
double measure(benchmark::State& state, Action&& action)
{
    useSize(state);
    ConnectionPool::setCapacity(static_cast<int>(state.range(0)));
    g_Conn_String = lab().stationConnectionString(BenchLab::kLabNetwork);
    action();
    const std::int64_t statements = lab().lastStatementId();
    const long long connections = BenchLab::connectionsOpened();
    const auto start = Clock::now();
    for (auto _ : state)
        action();
    const double n = static_cast<double>(state.iterations());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / n;
    const double perStatements = static_cast<double>(lab().lastStatementId() - statements) / n;
    state.counters["statements"] = perStatements;
    state.counters["connects"] = static_cast<double>(BenchLab::connectionsOpened() - connections) / n;
    state.counters["delays_ms"] = perStatements * g_statementMs;
    state.counters["ratio"] = g_statementMs > 0 ? ms / (perStatements * g_statementMs) : 0;
    const double bare = bareReplayMs(statementsOf(action), state.range(0) == 0 ? 5 : 20);
    state.counters["bare_ms"] = bare;
    state.counters["vs_bare"] = bare > 0 ? ms / bare : 0;
    ConnectionPool::setCapacity(ConnectionPool::kDefaultCapacity);
    return ms;
}

void BM_Login(benchmark::State& state)
{
    measure(state, [&] {
        if (!g_Current_Employee->Login(QStringLiteral("tom2002")))
            state.SkipWithError("login refused");
    });
}

void prepareSession(const benchmark::State& state)
{
    useSize(state);
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    g_Conn_String = lab().stationConnectionString();
    g_Current_Employee->Login(QStringLiteral("tom2002"));
}

void BM_LoadRack(benchmark::State& state)
{
    prepareSession(state);
    Rack rack;
    int next = 0;
    // SCR-0005 is another station's; the others are free or Tom's.
    const char* racks[] = {"SCR-0001", "SCR-0002", "SCR-0003", "SCR-0004"};
    measure(state, [&] {
        const QString desc = QString::fromLatin1(racks[next++ % 4]);
        rack.Rack_Load(desc, QStringLiteral("SCREEN"));
        if (!rack.Rack_Status_Update(QStringLiteral("GET")))
            state.SkipWithError("rack not granted");
    });
}

void BM_LoginToRack(benchmark::State& state)
{
    prepareSession(state);
    Rack rack;
    measure(state, [&] {
        if (!g_Current_Employee->Login(QStringLiteral("tom2002"))) {
            state.SkipWithError("login refused");
            return;
        }
        RecordSet priorities = rack.Get_Rack_Priority(QStringLiteral("KORVID"), QStringLiteral("SCREEN"));
        priorities.Close();
        RecordSet racks = rack.Get_Samples(QStringLiteral("SCREEN"), QString());
        if (racks.Eof()) {
            state.SkipWithError("no rack listed");
            return;
        }
        const QString first = racks.Field(QStringLiteral("RACK_DESC")).toString().trimmed();
        racks.Close();
        rack.Rack_Load(first, QStringLiteral("SCREEN"));
        if (!rack.Rack_Status_Update(QStringLiteral("GET")))
            state.SkipWithError("rack not granted");
    });
}

// The samples of a rack, loaded once.
std::vector<std::shared_ptr<Screen>> samplesOf(Rack& rack, const QString& desc)
{
    rack.Rack_Load(desc, QStringLiteral("SCREEN"));
    std::vector<std::shared_ptr<Screen>> samples;
    for (const auto& position : rack.Pos)
        if (auto screen = std::dynamic_pointer_cast<Screen>(position->Rec); screen && !screen->isEmpty)
            samples.push_back(screen);
    return samples;
}

void BM_OpenSample(benchmark::State& state)
{
    prepareSession(state);
    Rack rack;
    const auto samples = samplesOf(rack, QStringLiteral("SCR-0006"));
    std::size_t next = 0;
    measure(state, [&] { samples[next++ % samples.size()]->Get_Current_Results(); });
}

// Every sample of the rack rated anew, so every one is sent.
void rateAll(const std::vector<std::shared_ptr<Screen>>& samples, std::int16_t& rating)
{
    rating = static_cast<std::int16_t>(rating % 3 + 1);
    for (const auto& sample : samples) {
        for (const char* field : {"APPEARANCE", "ODOR", "H2O FREE", "H2O EMUL", "DIRT", "DEBRIS", "SILT",
                                  "PRECIPITATE", "BABBITT", "WHITE METAL"})
            sample->Field_Value_Set(QString::fromLatin1(field), rating);
    }
}

void BM_SaveRack(benchmark::State& state)
{
    prepareSession(state);
    Rack rack;
    const auto samples = samplesOf(rack, QStringLiteral("SCR-0007"));
    std::int16_t rating = 0;
    const double ms = measure(state, [&] {
        rateAll(samples, rating);
        for (const auto& sample : samples)
            sample->Save_Screen(QVariant(1002), QStringLiteral("VISUAL"));
    });
    // BM_SaveRackReadingFirst runs at the demo's size.
    if (state.range(1) == 1)
        g_saveRackMs[state.range(0)] = ms;
    state.counters["samples"] = static_cast<double>(samples.size());
}

void BM_SaveRackReadingFirst(benchmark::State& state)
{
    prepareSession(state);
    Rack rack;
    const auto samples = samplesOf(rack, QStringLiteral("SCR-0007"));
    // Opened once, as the technician opens each sample before rating it.
    for (const auto& sample : samples)
        sample->Get_Current_Results();
    std::int16_t rating = 0;
    const double ms = measure(state, [&] {
        rateAll(samples, rating);
        for (const auto& sample : samples) {
            // The steps of the save path before and after each sample's
            // save; nobody else changes the samples, so nothing is asked.
            const StoredRatings now = Read_Stored_Row(*sample).ratings;
            if (!Changed_Elsewhere(*sample, now).empty())
                state.SkipWithError("a change found where none was made");
            sample->storedAsKnown = now;
            if (sample->Save_Screen(QVariant(1002), QStringLiteral("VISUAL")))
                sample->storedAsKnown = Ratings_To_Send(*sample);
        }
    });
    state.counters["samples"] = static_cast<double>(samples.size());
    const auto alone = g_saveRackMs.find(state.range(0));
    state.counters["vs_save_alone"] = alone != g_saveRackMs.end() && alone->second > 0 ? ms / alone->second : 0;
}

// What handing a call to the database worker and waiting for it costs:
// an empty job.
void BM_WorkerHandOff(benchmark::State& state)
{
    for (auto _ : state)
        InterfaceWait::run([] {}, QString());
}

BENCHMARK(BM_WorkerHandOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatementDelay)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Pool capacity and the laboratory's size: a new connection for every call
// at the demo's size, and kept connections at 1 and 100 times that.
void poolsAndSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"pool", "copies"});
    b->Args({0, 1});
    b->Args({ConnectionPool::kDefaultCapacity, 1});
    b->Args({ConnectionPool::kDefaultCapacity, 100});
}

BENCHMARK(BM_Login)->Apply(poolsAndSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginToRack)->Apply(poolsAndSizes)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRack)->Apply(poolsAndSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSample)->Apply(poolsAndSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRack)->Apply(poolsAndSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRackReadingFirst)
    ->ArgNames({"pool", "copies"})
    ->Args({0, 1})
    ->Args({ConnectionPool::kDefaultCapacity, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The gateway waits for the database as it does in the station: on its
    // worker, with the application's event loop turning.
    QCoreApplication app(argc, argv);
    return BenchSupport::runAll(argc, argv);
}
