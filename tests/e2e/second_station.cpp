// A second station in a process of its own, for the two-station tests: the
// whole station offscreen on the labsim file the first station uses, with
// the hands of a second technician. The station's session is process-wide
// (its globals, its screens), so a second station needs its own process.
//
//   e2e_second_station <connection string> <image share> <password> [script]
//
// Every script logs in and prints the rack the login loaded, what the
// login said and what the rack screen shows of the rack's holder. Then:
//  - "next" (the default) touches place 1 (reading the status line),
//    touches NEXT, rates place 1 of that rack (silt MODER), saves and exits;
//  - "rate-first" rates place 1 of the rack the login loaded (silt HEAVY,
//    odor BURNT), saves and exits.
//  - "rate-then-wait" starts the station's work journal in the current
//    directory, rates place 1 (silt HEAVY, odor BURNT), prints "rated" and
//    waits to be killed;
//  - "restore" starts the work journal, answers YES to the restore offer,
//    saves and exits.
//  - "photograph" rates place 1 (silt LTMOD) and photographs it,
//    photographs place 5 without rating it, saves and exits;
//  - "next-rate-then-wait" starts the work journal, touches NEXT, rates
//    place 1 of that rack (silt HEAVY), prints "rated" and waits to be killed.
// It prints what it saw, one "key: value" line each: first, login-said,
// refusal, then for "next" first-holder-status, next, next-sample, and
// last said (what the rest said).

#include "e2e/station_hands.h"
#include "work/journalled_changes.h"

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
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: e2e_second_station <connection string> <image share> <password> [script]\n");
        return 2;
    }
    const QString script = argc == 5 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("next");
    const QStringList scripts{"next", "rate-first", "rate-then-wait", "restore", "photograph", "next-rate-then-wait"};
    if (!scripts.contains(script)) {
        std::fprintf(stderr, "unknown script %s\n", argv[4]);
        return 2;
    }
    g_Conn_String = QString::fromLocal8Bit(argv[1]);
    // The journal is opened where the process was started (the test gives
    // each crash its own folder), before the station moves to its run folder.
    const bool journalled = script == QLatin1String("rate-then-wait") || script == QLatin1String("restore")
        || script == QLatin1String("next-rate-then-wait");
    if (journalled)
        print("journal-said", WorkJournalling::start());
    {
        StationHands s(QStringLiteral(E2E_RUN_FOLDER), QString::fromLocal8Bit(argv[2]), QStringLiteral(CONVERT_EXE));
        s.questionAnswer = script == QLatin1String("restore") ? Form_AlertYesNo::kYes : s.questionAnswer;
        s.logIn(QString::fromLocal8Bit(argv[3]));
        if (!s.rack()) {
            print("said", s.said().join(QLatin1Char('|')));
            return 1;
        }
        Form_Rack& rack = *s.rack();
        print("first", g_Current_Rack->Rack_Desc);
        print("login-said", s.said().join(QLatin1Char('|')));
        print("refusal", rack.lbl_RackHolder->isVisibleTo(&rack) ? rack.lbl_RackHolder->text() : QString());
        s.forgetSaid();

        if (script == QLatin1String("next")) {
            s.touchPlace(0);
            print("first-holder-status", s.header()->lbl_Status->text());
            // Leaving the other technician's rack drops nothing of theirs.
            s.questionAnswer = Form_AlertYesNo::kNo;
            s.touch(rack.bttn_Nav[Form_Rack::kNext]);
            print("next", g_Current_Rack->Rack_Desc);
            s.touchPlace(0);
            print("next-sample", g_Active_Sample.trimmed());
            s.rate(3, 4);
        } else if (script == QLatin1String("rate-first") || script == QLatin1String("rate-then-wait")) {
            s.touchPlace(0);
            s.rate(3, 6);
            s.rate(7, 2);
        } else if (script == QLatin1String("photograph")) {
            s.touchPlace(0);
            s.rate(3, 3);
            s.touch(s.test()->lbl_Capture);
            s.touchPlace(4);
            s.touch(s.test()->lbl_Capture);
        } else if (script == QLatin1String("next-rate-then-wait")) {
            s.touch(rack.bttn_Nav[Form_Rack::kNext]);
            s.touchPlace(0);
            s.rate(3, 6);
        }
        if (script.endsWith(QLatin1String("rate-then-wait"))) {
            print("rated", g_Active_Sample.trimmed());
            for (;;)
                QTest::qWait(1000);
        }
        s.save();
        print("said", s.said().join(QLatin1Char('|')));
        s.touch(rack.lbl_exit);
    }
    return 0;
}
