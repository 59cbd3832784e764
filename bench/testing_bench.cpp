// What the testing screen costs where the technician waits, each against a
// baseline in the same run:
//  - a touch on a field button until its panel shows: reference pictures
//    decoded afresh (first touch) against decoded once and kept;
//  - opening a sample (Quick_Show with its two photographs on the share)
//    against the database statement it sends alone;
//  - the image converter on a 1280 x 960 bitmap against libjpeg-turbo's own
//    cjpeg at the same quality.
// Report the ratios.

#include "bench_support.h"
#include "common/camera.h"
#include "common/dialogs.h"
#include "common/display_metrics.h"
#include "common/forms.h"
#include "common/launcher.h"
#include "common/settings.h"
#include "db/gateway.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "records/screen.h"
#include "shell/employee.h"
#include "shell/session_globals.h"
#include "support/labsim_file.h"
#include "testing/form_testing.h"
#include "testing/picture_cache.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string& benchFolder()
{
    return BenchSupport::folder("testing-bench");
}

// Runs a program to its end; false when it did not exit with 0.
bool runProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The station logged in, the testing screen beside the rack screen, the
// first place of SCR-0001 open with its two photographs on the share.
struct Station {
    Station()
    {
        g_Conn_String = lab.connectionString();
        QDir(QString::fromStdString(benchFolder())).mkpath(QStringLiteral("run/share"));
        const QString run = QString::fromStdString(benchFolder()) + QStringLiteral("/run");
        if (!runProgram({ARTWORK_EXE, (run + QStringLiteral("/images")).toStdString()}))
            std::exit(1);
        QDir::setCurrent(run);
        StationSettings settings;
        settings.imageShare = run + QStringLiteral("/share");
        settings.cameraBackend = QStringLiteral("synthetic");
        Settings::install(settings);
        Set_Palette();
        Dialogs::install(std::make_unique<RecordingDialogs>());
        static_cast<RecordingDialogs&>(Dialogs::current()).onExec = [](QDialog& dialog) {
            if (auto* search = qobject_cast<Form_Search*>(&dialog); search && search->choosesByItself())
                search->Timer1_Timer();
            return 0;
        };
        Launcher::install(std::make_unique<RecordingLauncher>());
        Camera::install(std::make_unique<SyntheticCamera>());
        DisplayMetrics::install(std::make_unique<FixedMetrics>());
        if (!g_Current_Employee->Login(QStringLiteral("anna1001")))
            std::exit(1);
        test = &Forms::get<Form_Test>();
        rack = &Forms::get<Form_Rack>();
        rack->lbl_sample_Click(0);
        // Both photographs of the open sample, as a capture leaves them.
        for (int camera : {1, 0}) {
            const QString view = camera == 1 ? QStringLiteral("COLOR") : QStringLiteral("BOTTOM");
            SyntheticCamera::frame(camera, QStringLiteral("04100021"), QDateTime::currentDateTime())
                .save(test->Image_File_Name(view, g_Current_Rack->Pos[0]->Sample_Desc), "JPG");
        }
    }

    LabsimFile lab;
    Form_Test* test = nullptr;
    Form_Rack* rack = nullptr;
};

Station& station()
{
    static Station s;
    return s;
}

void BM_FieldTouch_FirstDecode(benchmark::State& state)
{
    Form_Test& test = *station().test;
    for (auto _ : state) {
        state.PauseTiming();
        PictureCache::clear();
        state.ResumeTiming();
        test.img_opt_Click(3);
    }
}

void BM_FieldTouch_Cached(benchmark::State& state)
{
    Form_Test& test = *station().test;
    test.img_opt_Click(3);
    for (auto _ : state)
        test.img_opt_Click(3);
}

void BM_OpenSample_StatementAlone(benchmark::State& state)
{
    station();
    auto& record = dynamic_cast<Screen&>(*g_Current_Rack->Pos[0]->Rec);
    const QString sql = record.currentResultsStatement();
    for (auto _ : state) {
        RecordSet rs = Get_Recordset(sql, true);
        benchmark::DoNotOptimize(rs.Eof());
        rs.Close();
    }
}

void BM_OpenSample_QuickShow(benchmark::State& state)
{
    Form_Test& test = *station().test;
    auto& record = dynamic_cast<Screen&>(*g_Current_Rack->Pos[0]->Rec);
    for (auto _ : state) {
        record.wasViewed = false; // every opening reads the database
        test.Quick_Show(0);
    }
    if (!test.img_color->hasPicture() || !test.img_bottom->hasPicture())
        state.SkipWithError("the photographs were not shown");
}

std::string bitmapPath()
{
    const std::string path = benchFolder() + "/CLR_04100021_01.bmp";
    if (!std::filesystem::exists(path))
        SyntheticCamera::frame(1, QStringLiteral("04100021"), QDateTime::currentDateTime(), QSize(1280, 960))
            .save(QString::fromStdString(path), "BMP");
    return path;
}

void BM_Convert_Cjpeg(benchmark::State& state)
{
    const std::string in = bitmapPath();
    const std::string out = benchFolder() + "/cjpeg.jpg";
    for (auto _ : state) {
        if (!runProgram({"/usr/bin/cjpeg", "-quality", "90", "-outfile", out, in}))
            state.SkipWithError("cjpeg failed");
    }
}

void BM_Convert_Station(benchmark::State& state)
{
    const std::string in = bitmapPath();
    const std::string out = benchFolder() + "/station.jpg";
    for (auto _ : state) {
        if (!runProgram({CONVERT_EXE, in, "-j", "--o", out}))
            state.SkipWithError("the converter failed");
    }
}

BENCHMARK(BM_FieldTouch_FirstDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldTouch_Cached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSample_StatementAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSample_QuickShow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert_Cjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_Station)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int result = BenchSupport::runAll(argc, argv);
    Forms::destroyAll();
    return result;
}
