// A second station in a process of its own, for the two-station test: the
// whole station offscreen on the labsim file the first station uses, with
// the hands of a second technician. The station's session is process-wide
// (its globals, its screens), so a second station needs its own process.
//
//   e2e_second_station <connection string> <image share> <password>
//
// It logs in, touches place 1 of the rack the login loaded (reading the
// status line), touches NEXT, rates place 1 of that rack (silt MODER),
// saves and exits. It prints what it saw, one "key: value" line each:
//   first, first-holder-status, next, next-sample, said.

#include "e2e/station_hands.h"

#include <QApplication>
#include <cstdio>

namespace {
void print(const char* key, const QString& value)
{
    std::printf("%s: %s\n", key, qPrintable(value));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_second_station <connection string> <image share> <password>\n");
        return 2;
    }
    g_Conn_String = QString::fromLocal8Bit(argv[1]);
    {
        StationHands s(QStringLiteral(E2E_RUN_FOLDER), QString::fromLocal8Bit(argv[2]), QStringLiteral(CONVERT_EXE));
        s.logIn(QString::fromLocal8Bit(argv[3]));
        if (!s.rack()) {
            print("said", s.said().join(QLatin1Char('|')));
            return 1;
        }
        print("first", g_Current_Rack->Rack_Desc);
        s.touchPlace(0);
        print("first-holder-status", s.header()->lbl_Status->text());

        // Leaving the other technician's rack drops nothing of theirs.
        s.questionAnswer = Form_AlertYesNo::kNo;
        s.touch(s.rack()->bttn_Nav[Form_Rack::kNext]);
        print("next", g_Current_Rack->Rack_Desc);
        s.touchPlace(0);
        print("next-sample", g_Active_Sample.trimmed());
        s.rate(3, 4);
        s.save();
        print("said", s.said().join(QLatin1Char('|')));
        s.touch(s.rack()->lbl_exit);
    }
    return 0;
}
