// Nothing the technician did is dropped without the save question: ratings
// given after a save, ratings whose save failed, the checks and the
// photograph, at leaving, at logout and at the lock screen; a save that
// cannot reach the database stops at once and keeps everything.

#include "e2e/e2e_fixture.h"
#include "support/loopback_port.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Screen field buttons (img_opt) by the field they rate.
constexpr int kSilt = 3;
constexpr int kAppearance = 6;
constexpr int kOdor = 7;

QString pictureName(const Picture* picture)
{
    return QFileInfo(picture->picturePath()).fileName();
}

// The events that reach a widget (after the application's filters).
class ReachedEvents : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        types << event->type();
        return false;
    }
    QList<QEvent::Type> types;
};

// Sample 4100022 (place 2) is refused by the database's save procedure
// until the original text is put back.
class RefusedSample {
public:
    explicit RefusedSample(const LabsimFile& lab)
        : m_lab(lab)
        , m_original(ModelTest::scalar(lab, "select text from labsim_procedure where db = 'lab' and name = "
                                            "'tgrp_Screen_upd'"))
    {
        QString refusing = m_original;
        const qsizetype body = refusing.indexOf(QLatin1String("SELECT raise_error"));
        refusing.insert(body, QStringLiteral("SELECT raise_error('Sample 4100022 is held for review') "
                                             "WHERE CAST(@labid AS INTEGER) = 4100022;\n"));
        ModelTest::replaceProcedure(lab, "lab", "tgrp_Screen_upd", refusing);
    }
    void lift() { ModelTest::replaceProcedure(m_lab, "lab", "tgrp_Screen_upd", m_original); }

private:
    const LabsimFile& m_lab;
    QString m_original;
};

// The save statements the file received since its mark.
QStringList saves(const LabsimFile& lab)
{
    return lab.statementsSinceMark().filter(QStringLiteral("tgrp_Screen_upd"));
}

// Ratings given after a save are asked about when the rack or the program
// is left, and a YES stores them.
class RatedAfterASave : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(RatedAfterASave, AreAskedAboutAndAYesStoresThem)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(1);
    s.rate(kAppearance, 1);
    s.save();
    ASSERT_EQ(codes(4100022, 2), "- - - - - - LAYRD - - -"); // a retest: its run 2
    ASSERT_EQ(g_Active_Pos, 1) << "the place stays open, its sample still outstanding";
    s.rate(kOdor, 2);

    s.questionAnswer = Form_AlertYesNo::kYes;
    const bool exit = GetParam() == std::string("exit");
    s.touch(exit ? static_cast<QWidget*>(s.rack()->lbl_exit) : s.rack()->bttn_Nav[Form_Rack::kNext]);
    EXPECT_EQ(s.questionsAsked, 1);
    EXPECT_EQ(codes(4100022, 2), "- - - - - - LAYRD BURNT - -");
    EXPECT_EQ(s.programEnds, exit ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, RatedAfterASave, ::testing::Values("next", "exit"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(EndToEnd, AYesSavesEveryUnsavedSampleAndARefusedOneStopsTheAction)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    RefusedSample refused(lab);
    s.touchPlace(1);
    s.rate(kSilt, 3);
    s.touchPlace(0);
    s.touch(s.test()->img_Visual); // all normal: the visual check finishes place 1
    s.save();
    ASSERT_EQ(g_Active_Pos, -1);
    ASSERT_EQ(codes(4100021), "NONE NONE NONE NONE NONE NONE NORML NORML - -");
    // The database's own reason, for that sample.
    ASSERT_EQ(s.said(), QStringList({"The laboratory database refused these results; their ratings are kept for "
                                     "the next save:\r\nplace 2 (04100022): Sample 4100022 is held for review"}));

    // No place is open: YES still sends place 2, which is refused again, so
    // the rack stays on the screen with the rating.
    s.forgetSaid();
    lab.clearJournalMark();
    s.questionAnswer = Form_AlertYesNo::kYes;
    s.touch(s.rack()->bttn_Nav[Form_Rack::kNext]);
    EXPECT_EQ(s.questionsAsked, 1);
    EXPECT_EQ(saves(lab).size(), 1);
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0001");
    EXPECT_EQ(holder(1), "1001 VISUAL");
    EXPECT_EQ(s.record(1)->Silt, "LTMOD");

    // The database takes it now: the save button sends it with no place open.
    refused.lift();
    s.forgetSaid();
    s.save();
    EXPECT_EQ(codes(4100022, 2), "- - - LTMOD - - - - - -");
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_EQ(pictureName(s.rack()->img_save), "bttn_save_idle.jpg");

    // Nothing is left to ask about.
    s.touch(s.rack()->lbl_exit);
    EXPECT_EQ(s.questionsAsked, 1);
    EXPECT_EQ(s.programEnds, 1);
}

TEST_F(EndToEnd, LogoutWithUnsavedRatingsAsks)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(kSilt, 5);

    // CANCEL on the padlock stays, everything as it was.
    s.questionAnswer = Form_AlertYesNo::kCancel;
    s.touch(s.header()->img_Login);
    EXPECT_EQ(s.questionsAsked, 1);
    ASSERT_NE(s.rack(), nullptr);
    EXPECT_EQ(g_Station_State, "ACTIVE");
    EXPECT_EQ(holder(1), "1001 VISUAL");
    EXPECT_EQ(s.record(0)->Silt, "MDHVY");

    // YES on the name saves, then logs out.
    s.questionAnswer = Form_AlertYesNo::kYes;
    s.touch(s.header()->lbl_UserDesc);
    EXPECT_EQ(s.questionsAsked, 2);
    EXPECT_EQ(codes(4100021), "- - - MDHVY - - - - - -");
    EXPECT_EQ(s.rack(), nullptr);
    EXPECT_EQ(holder(1), "free");

    // NO lets the new rating go.
    QTest::qWait(Form_Login::quietAfterLogoutMs() + 50);
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(kSilt, 6);
    s.questionAnswer = Form_AlertYesNo::kNo;
    s.touch(s.header()->img_Login);
    EXPECT_EQ(s.questionsAsked, 3);
    EXPECT_EQ(s.rack(), nullptr);
    EXPECT_EQ(codes(4100021), "- - - MDHVY - - - - - -");
}

TEST_F(EndToEnd, ExitOnTheLockScreenNeedsTheLockedTechniciansPasswordBeforeUnsavedRatingsGo)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(2);
    s.rate(kSilt, 4);
    s.clock->advanceSeconds(300);
    s.login->Timer1_Timer();
    ASSERT_EQ(g_Station_State, "HIBERNATE");

    // Nothing entered, another technician's password, a wrong one: the
    // station stays locked with the ratings, the program runs on.
    s.questionAnswer = Form_AlertYesNo::kNo;
    for (const char* password : {"", "tom2002", "wrong1"}) {
        s.typed = QString::fromLatin1(password);
        s.touch(s.login->cmd_Exit);
        ASSERT_EQ(s.programEnds, 0) << password;
        EXPECT_EQ(g_Station_State, "HIBERNATE") << password;
        EXPECT_EQ(s.record(2)->Silt, "MODER") << password;
        EXPECT_EQ(holder(1), "1001 VISUAL") << password;
    }
    EXPECT_EQ(s.questionsAsked, 0);

    // Her own password, then the save question: CANCEL stays locked, YES
    // saves and ends the program.
    s.typed = QStringLiteral("anna1001");
    s.questionAnswer = Form_AlertYesNo::kCancel;
    s.touch(s.login->cmd_Exit);
    EXPECT_EQ(s.questionsAsked, 1);
    EXPECT_EQ(s.programEnds, 0);
    EXPECT_EQ(g_Station_State, "HIBERNATE");
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1001);

    s.questionAnswer = Form_AlertYesNo::kYes;
    s.touch(s.login->cmd_Exit);
    EXPECT_EQ(codes(4100023), "- - - MODER - - - - - -");
    EXPECT_EQ(holder(1), "free");
    EXPECT_EQ(s.programEnds, 1);
}

// The save question is open when the station locks: while locked it takes
// no touch (its NO would drop the rating and move the rack), another
// technician cannot end the session under it, and after Anna's password it
// is still open for her.
TEST_F(EndToEnd, AQuestionOpenWhenTheStationLocksWaitsForItsTechnician)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(kSilt, 3);
    lab.clearJournalMark();
    bool heldWhileLocked = false;
    s.whileShown = [&](QDialog& dialog) {
        auto& question = static_cast<Form_AlertYesNo&>(dialog);
        s.clock->advanceSeconds(300);
        s.login->Timer1_Timer();
        ASSERT_EQ(g_Station_State, "HIBERNATE");
        // The lock screen is the window that takes the touches.
        EXPECT_EQ(QApplication::activeModalWidget(), s.login);
        QTest::mouseClick(question.lbl_No, Qt::LeftButton);
        QTest::mouseClick(question.lbl_Yes, Qt::LeftButton);
        QTest::keyClick(&question, Qt::Key_N, Qt::AltModifier);
        heldWhileLocked = Forms::find<Form_AlertYesNo>() == &question && question.intInput == 0;
        // Nor does it take input-method text or the window system's close.
        ReachedEvents reached;
        question.installEventFilter(&reached);
        QInputMethodEvent text;
        text.setCommitString(QStringLiteral("n"));
        QApplication::sendEvent(&question, &text);
        // As the window system delivers it: sendEvent would mark it the
        // station's own.
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(&question, &close);
        question.removeEventFilter(&reached);
        EXPECT_EQ(reached.types, QList<QEvent::Type>()) << "the held question took them";
        // Tom's password does not end the session under the question.
        s.logIn(QStringLiteral("tom2002"));
        EXPECT_EQ(g_Station_State, "HIBERNATE");
        EXPECT_EQ(g_Current_Employee->Emp_Num, 1001);
        EXPECT_TRUE(s.said().join('\n').contains(QLatin1String("waiting for Anna Berg's answer")))
            << s.said().join('\n').toStdString();
        EXPECT_EQ(lab.statementsSinceMark().filter(QStringLiteral("rack_acquisition_upd")), QStringList());
        s.logIn(QStringLiteral("anna1001"));
        EXPECT_EQ(g_Station_State, "ACTIVE");
        EXPECT_NE(QApplication::activeModalWidget(), s.login);
    };
    s.questionAnswer = Form_AlertYesNo::kNo;
    s.touch(s.rack()->bttn_Nav[Form_Rack::kNext]);
    EXPECT_TRUE(heldWhileLocked) << "the question took a touch while locked";
    EXPECT_EQ(s.questionsAsked, 1);
    // Her own NO, after the wake: the rack moves on.
    EXPECT_EQ(g_Current_Rack->Rack_Desc, "SCR-0002");
    EXPECT_EQ(codes(4100021), "- - - - - - - - - -");
}

TEST_F(EndToEnd, APhotographOrACheckAloneIsAChangeToSave)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    ASSERT_EQ(checks(4100021), "-1 -1 -1");

    // Pictures only: the save sends the photograph's check, in the
    // statement a rating's save has.
    s.touchPlace(0);
    s.touch(s.test()->lbl_Capture);
    EXPECT_TRUE(s.runConversions());
    lab.clearJournalMark();
    s.save();
    EXPECT_EQ(saves(lab),
              QStringList({"exec lab.dbo.tgrp_Screen_upd @labid = 4100021, @saveaction = 'UPDATE', @testgroup = "
                           "'SCREEN', @white_metal = null, @babbitt = null, @precipitate = null, @silt = null, "
                           "@debris = null, @dirt = null, @appearance = null, @odor = null, @h2o_emul = null, "
                           "@h2o_free = null, @completed = 'N', @runno = 1, @status_visual = -1, @status_spat = -1, "
                           "@status_image = 0"}));
    EXPECT_EQ(checks(4100021), "-1 -1 0");
    EXPECT_FALSE(s.record(0)->isChanged());

    // Rated and saved, then photographed: leaving asks, YES stores it.
    s.touchPlace(2);
    s.rate(kSilt, 2);
    s.save();
    ASSERT_EQ(checks(4100023), "-1 -1 -1");
    s.touch(s.test()->lbl_Capture);
    s.questionAnswer = Form_AlertYesNo::kYes;
    s.touch(s.rack()->bttn_Nav[Form_Rack::kNext]);
    EXPECT_EQ(s.questionsAsked, 1);
    EXPECT_EQ(checks(4100023), "-1 -1 0");

    // The visual check touched is asked about too; touched back it is not.
    s.touchPlace(4);
    s.touch(s.test()->lbl_Status_Screen);
    ASSERT_EQ(s.test()->lbl_Status_Screen->Tag, "done");
    s.questionAnswer = Form_AlertYesNo::kCancel;
    s.touch(s.rack()->lbl_exit);
    EXPECT_EQ(s.questionsAsked, 2);
    EXPECT_EQ(s.programEnds, 0);
    s.touch(s.test()->lbl_Status_Screen);
    s.touch(s.rack()->lbl_exit);
    EXPECT_EQ(s.questionsAsked, 2);
    EXPECT_EQ(s.programEnds, 1);
}

TEST_F(EndToEnd, AfterASaveThatFinishedTheSampleTheScreenShowsNothingToTouch)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.touch(s.test()->img_Visual);
    ASSERT_EQ(pictureName(s.rack()->img_save), "bttn_save_on.jpg");
    s.save();
    ASSERT_EQ(g_Active_Pos, -1);
    for (int field = 0; field < Form_Test::kFields; ++field) {
        EXPECT_EQ(pictureName(s.test()->img_opt[field]), QStringLiteral("bttn_ScrnField_%1_idle.jpg").arg(field));
        EXPECT_EQ(s.test()->lbl_Scrn_Value[field]->text(), "") << field;
    }
    EXPECT_FALSE(s.test()->frame_cat_pics->isVisible());
    EXPECT_EQ(pictureName(s.rack()->img_save), "bttn_save_idle.jpg");

    // The next place opened takes the touches again.
    s.touchPlace(2);
    EXPECT_EQ(pictureName(s.rack()->img_save), "bttn_save_on.jpg");
    s.rate(kSilt, 1);
    EXPECT_EQ(s.test()->lbl_Scrn_Value[kSilt]->text(), "VLITE");
}

// A loopback server that takes each connection and closes it at once, as a
// database server that is not there for the station would: every connect
// attempt fails, and the test counts them.
class CountingRefuser {
public:
    CountingRefuser()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 16);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (true) {
                const int client = accept(m_socket, nullptr, nullptr);
                if (client < 0)
                    return;
                ++accepted;
                close(client);
            }
        });
    }
    ~CountingRefuser()
    {
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }
    CountingRefuser(const CountingRefuser&) = delete;
    CountingRefuser& operator=(const CountingRefuser&) = delete;

    int port = 0;
    std::atomic<int> accepted{0};

private:
    int m_socket = -1;
    std::thread m_thread;
};

TEST_F(EndToEnd, ASaveStopsAtTheFirstConnectionThatCannotBeOpenedAndKeepsEveryRating)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    for (int place : {0, 2, 3}) {
        s.touchPlace(place);
        s.rate(kSilt, 3);
    }
    const QString reachable = g_Conn_String;
    CountingRefuser server;
    g_Conn_String = QStringLiteral("DRIVER=%1;Server=127.0.0.1;Port=%2;TDS_Version=7.4;UID=station;PWD=Very$ecret42")
                        .arg(QStringLiteral(FREETDS_ODBC_DRIVER))
                        .arg(server.port);
    s.forgetSaid();
    s.save();
    EXPECT_EQ(server.accepted, 1);
    EXPECT_EQ(s.said().filter(QLatin1String("were not saved")),
              QStringList({"The laboratory database cannot be reached. The results of place 1 (04100021), place 3 "
                           "(04100023), place 4 (04100024) were not saved; their ratings are kept for the next save."}));
    for (int place : {0, 2, 3})
        EXPECT_TRUE(s.record(place)->isChanged()) << place;

    // The database back: the next save sends all three.
    g_Conn_String = reachable;
    s.forgetSaid();
    s.save();
    for (int labId : {4100021, 4100023, 4100024})
        EXPECT_EQ(codes(labId), "- - - LTMOD - - - - - -") << labId;
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
}

} // namespace
