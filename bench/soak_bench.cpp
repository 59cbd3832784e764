// Memory at the bench: 1,000 cycles of opening, rating and saving a sample
// through the model (no screens), across the demo racks, loading the next
// rack when one is done. Reports the resident memory after the first 100
// cycles, after 500, after 1,000 and at the end; the growth between them
// should be flat (a longer run: within 1 MB after the first 1,000). Arg 0 is the pool capacity (0: a new connection for every call).
// Run one capacity per process (--benchmark_filter=BM_Soak/2) for figures
// that the other run did not warm; STATION_SOAK_CYCLES runs longer.
#include "bench_lab.h"
#include "bench_support.h"

#include "db/gateway.h"
#include "racks/rack.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/session_globals.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int kEarly = 100;
constexpr int kMiddle = 500;
constexpr int kWarm = 1000;

int cycles()
{
    const int asked = qEnvironmentVariableIntValue("STATION_SOAK_CYCLES");
    return asked > kMiddle ? asked : 1000;
}

void BM_Soak(benchmark::State& state)
{
    ConnectionPool::setCapacity(static_cast<int>(state.range(0)));
    LabsimFile lab;
    g_Conn_String = lab.connectionString();
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    if (!g_Current_Employee->Login(QStringLiteral("anna1001"))) {
        state.SkipWithError("login refused");
        return;
    }
    // Every demo rack but SCR-0005, which another station holds.
    QStringList racks;
    for (int n = 1; n <= 12; ++n)
        if (n != 5)
            racks << QStringLiteral("SCR-%1").arg(n, 4, 10, QLatin1Char('0'));

    const int kCycles = cycles();
    long early = 0, middle = 0, warm = 0, late = 0;
    const std::int64_t statementsBefore = lab.lastStatementId();
    for (auto _ : state) {
        Rack rack;
        int rackIndex = 0;
        std::size_t place = rack.Pos.size();
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            // The next sample; a rack that is done makes way for the next.
            int loads = 0;
            while (place >= rack.Pos.size() || rack.Pos[place]->Rec->isEmpty) {
                if (place >= rack.Pos.size()) {
                    if (++loads > racks.size()) {
                        state.SkipWithError("no rack holds a sample");
                        return;
                    }
                    if (!rack.Rack_id.isEmpty())
                        rack.Rack_Status_Update(QStringLiteral("PUT"));
                    rack.Rack_Load(racks[rackIndex++ % racks.size()], QStringLiteral("SCREEN"));
                    rack.Rack_Status_Update(QStringLiteral("GET"));
                    place = 0;
                } else {
                    ++place;
                }
            }
            auto sample = std::dynamic_pointer_cast<Screen>(rack.Pos[place++]->Rec);
            sample->Get_Current_Results();
            const auto rating = static_cast<std::int16_t>(cycle % 3 + 1);
            for (const char* field : {"APPEARANCE", "ODOR", "H2O FREE", "H2O EMUL", "DIRT", "DEBRIS", "SILT",
                                      "PRECIPITATE", "BABBITT", "WHITE METAL"})
                sample->Field_Value_Set(QString::fromLatin1(field), rating);
            sample->Save_Screen(QVariant(1001), QStringLiteral("VISUAL"));
            if (cycle == kEarly)
                early = BenchLab::residentKiB();
            if (cycle == kMiddle)
                middle = BenchLab::residentKiB();
            if (cycle == kWarm)
                warm = BenchLab::residentKiB();
        }
        rack.Rack_Status_Update(QStringLiteral("PUT"));
        late = BenchLab::residentKiB();
    }
    state.counters["rss_after_100_KiB"] = static_cast<double>(early);
    state.counters["rss_after_500_KiB"] = static_cast<double>(middle);
    state.counters["rss_after_1000_KiB"] = static_cast<double>(warm);
    state.counters["rss_at_end_KiB"] = static_cast<double>(late);
    state.counters["cycles"] = kCycles;
    state.counters["growth_per_cycle_B"] = static_cast<double>(late - early) * 1024.0 / (kCycles - kEarly);
    state.counters["statements"] = static_cast<double>(lab.lastStatementId() - statementsBefore);
    ConnectionPool::setCapacity(ConnectionPool::kDefaultCapacity);
}

BENCHMARK(BM_Soak)->Arg(ConnectionPool::kDefaultCapacity)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runAll(argc, argv);
}
