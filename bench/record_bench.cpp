// The station's record keeping of one rack save: twenty accepted saves of
// ten rating fields each, written to station_work.db while the work journal
// holds the same file open (as it does all session). Against the same saves
// with the record's file opened, its pragmas set and its schema run again
// for every entry (what the record did before it kept its connection), in
// the same run. Report both times and their ratio.

#include "bench_support.h"
#include "work/station_record.h"
#include "work/station_work_db.h"
#include "work/work_journal.h"

#include <QDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRackPlaces = 20;

StationRecord::Save acceptedSave(int place)
{
    StationRecord::Save save;
    save.when = QDateTime::currentDateTime();
    save.employeeName = QStringLiteral("Anna Berg");
    save.employeeNumber = QStringLiteral("1001");
    save.station = QStringLiteral("VISUAL");
    save.labId = QString::number(4100021 + place);
    save.workOrder = QStringLiteral("0%1").arg(4100021 + place);
    save.run = 1;
    for (const char* field : {"WHITE_METAL", "BABBITT", "PRECIPITATE", "SILT", "DEBRIS", "DIRT", "APPEARANCE", "ODOR",
                              "H2O_EMUL", "H2O_FREE"})
        save.fields.push_back({QLatin1String(field), QStringLiteral("NONE"), QStringLiteral("LIGHT")});
    save.checks = QStringLiteral("VISUAL=0 SPAT=-1 IMAGE=0");
    save.status = QStringLiteral("DONE");
    save.priority = QStringLiteral("NORMAL");
    save.referencePictures = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    return save;
}

void keepRackSave(benchmark::State& state, bool reopenPerEntry)
{
    const QString folder = QString::fromStdString(BenchSupport::folder("record-bench"));
    const QString before = StationWorkDb::useFolder(folder);
    const auto journal = WorkJournal::open(QDir(folder).filePath(QStringLiteral("station_work.db")));
    std::vector<StationRecord::Save> saves;
    for (int place = 0; place < kRackPlaces; ++place)
        saves.push_back(acceptedSave(place));
    for (auto _ : state) {
        for (const StationRecord::Save& save : saves) {
            if (reopenPerEntry)
                StationWorkDb::useFolder(folder); // closes the kept connection
            StationRecord::keep(save);
        }
    }
    state.counters["entries_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * kRackPlaces),
                                                         benchmark::Counter::kIsRate);
    StationWorkDb::useFolder(before);
}

void BM_RackSaveRecord_ReopenPerEntry(benchmark::State& state) { keepRackSave(state, true); }
void BM_RackSaveRecord_KeptConnection(benchmark::State& state) { keepRackSave(state, false); }

} // namespace

BENCHMARK(BM_RackSaveRecord_ReopenPerEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RackSaveRecord_KeptConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return BenchSupport::runAll(argc, argv);
}
