// A rating touch on the record with its work-journal write (one SQLite
// insert, synchronous = FULL, on this machine's disk) against the same touch
// with no journal, in the same run. Each touch is timed alone; the counters
// p50_ms and p99_ms are its median and 99th percentile (goal: p99 within one
// 16 ms frame). Report both and their ratio.

#include "bench_support.h"
#include "racks/rack.h"
#include "work/journalled_changes.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/session_globals.h"

#include <QDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

// A technician at a rack with one sample open, as the testing screen has it.
Screen& openSample()
{
    g_Current_Employee->Full_name = QStringLiteral("Anna Berg");
    g_Current_Employee->Emp_Num = 1001;
    g_Current_Employee->Station = QStringLiteral("VISUAL");
    Rack& rack = *g_Current_Rack;
    rack.Rack_Desc = QStringLiteral("SCR-0001");
    if (rack.Pos.empty()) {
        auto position = std::make_shared<RackPositions>();
        position->Lab_Id = QStringLiteral("4100021");
        position->Sample_Desc = QStringLiteral("04100021");
        auto record = std::make_shared<Screen>();
        record->Lab_Id = position->Lab_Id;
        record->Run_no = 1;
        position->Rec = record;
        rack.Pos.push_back(position);
    }
    return static_cast<Screen&>(*rack.Pos.front()->Rec);
}

void touchRatings(benchmark::State& state, bool journalled)
{
    if (journalled) {
        const QString path = QDir(QString::fromStdString(BenchSupport::folder("journal-bench")))
                                 .filePath(QStringLiteral("station_work.db"));
        RecordChanges::install(std::make_unique<JournalledChanges>(WorkJournal::open(path)));
    } else {
        RecordChanges::install(nullptr);
    }
    Screen& record = openSample();
    std::vector<double> ms;
    std::int16_t choice = 0;
    for (auto _ : state) {
        choice = static_cast<std::int16_t>((choice + 1) % 7); // every touch a change
        const auto start = std::chrono::steady_clock::now();
        record.Field_Value_Set(QStringLiteral("SILT"), choice);
        benchmark::DoNotOptimize(record.Get_Rating_String(QStringLiteral("SILT")));
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    RecordChanges::install(nullptr);
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_RatingTouch_NoJournal(benchmark::State& state) { touchRatings(state, false); }
void BM_RatingTouch_Journalled(benchmark::State& state) { touchRatings(state, true); }

} // namespace

BENCHMARK(BM_RatingTouch_NoJournal)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RatingTouch_Journalled)->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return BenchSupport::runAll(argc, argv);
}
