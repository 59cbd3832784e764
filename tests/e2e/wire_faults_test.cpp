// Faults on the wire between the station and its server, as a laboratory
// meets them: FreeTDS's driver talks to `labsim serve` through a relay of
// the tests' own that slows the link, cuts an answer off with a reset,
// swallows everything, or finds the server gone and back. Each time the
// station says what happened, keeps every rating it has not saved, keeps
// painting, and works again once the link does.

#include "common/busy_indicator.h"
#include "common/interface_wait.h"
#include "db/connection_pool.h"
#include "db/statement_deadline.h"
#include "db/gateway.h"
#include "e2e/e2e_fixture.h"
#include "support/freetds_road.h"
#include "support/wire_relay.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace {

// Registered on the network road only (by the suite's name); the guard is
// for a run by hand.
class WireFaultsOverFreeTds : public EndToEnd {
protected:
    void SetUp() override
    {
        if (!TestSupport::overFreeTds())
            GTEST_SKIP() << "faults on the wire need the network road: FreeTDS to labsim serve";
        EndToEnd::SetUp();
        relay = std::make_unique<WireRelay>(lab.server()->port());
        g_Conn_String = lab.freeTdsConnectionString(relay->port());
        Gateway::setCommandTimeoutSeconds(2);
    }
    void TearDown() override
    {
        EndToEnd::TearDown();
        relay.reset();
        Gateway::setCommandTimeoutSeconds(Gateway::kCommandTimeoutSeconds);
    }

    // Runs an action while counting the ticks of a timer that fires every
    // 50 ms: a screen that kept painting ticked all along.
    template <class Action>
    int ticksDuring(Action action)
    {
        int ticks = 0;
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        action();
        return ticks;
    }

    std::unique_ptr<WireRelay> relay;
};

TEST_F(WireFaultsOverFreeTds, ASlowLinkCarriesTheWholeRoadWhileTheScreenKeepsPainting)
{
    StationHands& s = *station;
    relay->setLatency(std::chrono::milliseconds(150));
    s.logIn(QStringLiteral("anna1001"));
    ASSERT_EQ(holder(1), "1001 VISUAL") << s.said().join('\n').toStdString();
    s.touchPlace(0);
    s.rate(3, 3);
    QElapsedTimer took;
    took.start();
    const int ticks = ticksDuring([&] { s.save(); });
    // A quarter of the ticks is plenty on a busy machine; a frozen screen
    // has none.
    ASSERT_GT(took.elapsed(), 500);
    EXPECT_GE(ticks, static_cast<int>(took.elapsed() / 200)) << "over " << took.elapsed() << " ms";
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
    EXPECT_FALSE(s.record(0)->isChanged());
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
}

TEST_F(WireFaultsOverFreeTds, ASaveCutOffByAResetIsInDoubtAndSendingItAgainStoresTheSame)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(3, 3);
    s.touchPlace(2);
    s.rate(3, 4);
    relay->resetTheAnswerTo(QStringLiteral("tgrp_Screen_upd @labid = 4100021"));
    s.save();
    ASSERT_TRUE(relay->resetDone());
    EXPECT_EQ(s.said(), QStringList({"The link to the laboratory database broke while the results of place 1 "
                                     "(04100021) were being saved; whether they were stored is not known, so their "
                                     "ratings are kept and go again with the next save."}));
    // The server had the whole statement: it stored the ratings. The
    // station cannot know, so the ratings still count as changed.
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
    EXPECT_EQ(codes(4100023), "- - - MODER - - - - - -");
    EXPECT_TRUE(s.record(0)->isChanged());
    EXPECT_EQ(s.record(0)->Silt, "LTMOD");
    const QString stored = codes(4100021) + " / " + checks(4100021) + " / " + tracking(4100021);

    // The next save sends them again, and the second time stores the same.
    s.forgetSaid();
    lab.clearJournalMark();
    s.save();
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_EQ(lab.statementsSinceMark().filter("tgrp_Screen_upd @labid = 4100021").size(), 1);
    EXPECT_EQ(codes(4100021) + " / " + checks(4100021) + " / " + tracking(4100021), stored);
    EXPECT_FALSE(s.record(0)->isChanged());
}

TEST_F(WireFaultsOverFreeTds, ALinkThatSwallowsEverythingIsSaidAndTheNextCallWorks)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(3, 3); // not saved
    relay->setSilent(true);
    s.forgetSaid();
    const int ticks = ticksDuring([&] { s.touchPlace(2); });
    EXPECT_GT(ticks, 10) << "the screen froze while the station waited";
    EXPECT_EQ(s.said().size(), 1) << s.said().join('\n').toStdString();
    EXPECT_EQ(s.record(0)->Silt, "LTMOD");
    EXPECT_TRUE(s.record(0)->isChanged());

    // The link carries again: the connection that timed out is not used
    // again, and the rating kept is saved.
    relay->setSilent(false);
    s.forgetSaid();
    s.touchPlace(0);
    s.save();
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
}

TEST_F(WireFaultsOverFreeTds, AServerStoppedAndStartedBetweenTwoCallsIsNoFaultAtTheNextCall)
{
    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(0);
    s.rate(3, 3);
    ASSERT_GT(ConnectionPool::waiting(), 0) << "the login's connection waits for the next call";

    // Gone while nobody called: the save cannot reach it, and says so.
    lab.server()->stop();
    s.save();
    ASSERT_EQ(s.said().size(), 1);
    EXPECT_TRUE(s.said()[0].contains("were not saved; their ratings are kept")) << s.said()[0].toStdString();
    EXPECT_TRUE(s.record(0)->isChanged());

    // Back while nobody called: the connection the station kept died with
    // the server, and is replaced before the first statement goes out.
    lab.server()->start();
    s.touchPlace(2);
    s.rate(3, 4);
    s.forgetSaid();
    const long long opened = ConnectionPool::counters().opened;
    lab.server()->stop();
    lab.server()->start();
    s.save();
    EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
    EXPECT_GT(ConnectionPool::counters().opened, opened);
    EXPECT_EQ(codes(4100021), "- - - LTMOD - - - - - -");
    EXPECT_EQ(codes(4100023), "- - - MODER - - - - - -");
}

// The station's waiting panel, and its way out touched as soon as it shows.
class WaitingPanel {
public:
    WaitingPanel() : m_previous(BusyIndicator::install(std::make_unique<OverlayBusyIndicator>()))
    {
        InterfaceWait::setGiveUpDelayMs(800);
        m_poll.setInterval(50);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            for (QWidget* panel : QApplication::topLevelWidgets()) {
                if (panel->objectName() != QLatin1String("BusyIndicator") || !panel->isVisible())
                    continue;
                auto* stop = panel->findChild<QPushButton*>(QStringLiteral("BusyIndicatorStop"));
                if (stop && stop->isVisible()) {
                    m_poll.stop();
                    QTest::mouseClick(stop, Qt::LeftButton);
                }
            }
        });
    }
    ~WaitingPanel()
    {
        InterfaceWait::setGiveUpDelayMs(InterfaceWait::kGiveUpDelayMs);
        BusyIndicator::install(std::move(m_previous));
    }
    void stopWaitingWhenOffered() { m_poll.start(); }

private:
    std::unique_ptr<BusyIndicator> m_previous;
    QTimer m_poll;
};

// The server takes the save's statement and then answers nothing more, as
// one stopped (SIGSTOP) in the middle of a save. The station waits no longer
// than the statement's time-out and the driver's grace (FreeTDS alone would
// wait a second time-out for the server to acknowledge its cancel), or until
// the technician stops waiting: that sample is in doubt, the rest are not
// tried, every rating is kept, and the next save, with the server back,
// sends them.
TEST_F(WireFaultsOverFreeTds, ASaveTheServerStopsAnsweringEndsInDoubtAtItsBoundOrWhenTheTechnicianStopsWaiting)
{
    StationHands& s = *station;
    // Long enough that the driver's own wait, a second time-out, stands
    // well clear of the bound.
    Gateway::setCommandTimeoutSeconds(4);
    WaitingPanel panel;
    s.logIn(QStringLiteral("anna1001"));
    const QString kept = QStringLiteral("; whether they were stored is not known, so their ratings are kept and go "
                                        "again with the next save.");
    struct Case {
        const char* what;
        bool stopWaiting;
        int first; // place index; the sample is 04100021 + index
        int second;
        QString said;
    } cases[] = {
        {"waited out", false, 0, 2,
         "The laboratory database did not answer in time while the results of place 1 (04100021) were being saved"
             + kept
             + "\r\n\r\nThe laboratory database did not answer in time. The results of place 3 (04100023) were not "
               "saved; their ratings are kept for the next save."},
        {"stopped waiting", true, 3, 4,
         "The station stopped waiting for the laboratory database while the results of place 4 (04100024) were "
         "being saved"
             + kept
             + "\r\n\r\nThe results of place 5 (04100025) were not saved; their ratings are kept for the next save."},
    };
    const qint64 bound = Gateway::commandTimeoutSeconds() * 1000 + StatementDeadline::kGrace.count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int place : {c.first, c.second}) {
            s.touchPlace(place);
            s.rate(3, 3);
        }
        const int firstId = 4100021 + c.first;
        const int secondId = 4100021 + c.second;
        relay->stopAnsweringAfter(QStringLiteral("tgrp_Screen_upd @labid = %1").arg(firstId));
        if (c.stopWaiting)
            panel.stopWaitingWhenOffered();
        s.forgetSaid();
        QElapsedTimer took;
        took.start();
        s.save();
        // A second and a half for a busy machine to come back from the cut.
        EXPECT_LT(took.elapsed(), (c.stopWaiting ? InterfaceWait::giveUpDelayMs() : bound) + 1500);
        EXPECT_EQ(s.said(), QStringList({c.said}));
        // The server has the first statement, the station cannot know it;
        // the second never went out.
        EXPECT_EQ(codes(firstId), "- - - LTMOD - - - - - -");
        EXPECT_EQ(codes(secondId), "- - - - - - - - - -");
        EXPECT_TRUE(s.record(c.first)->isChanged());
        EXPECT_TRUE(s.record(c.second)->isChanged());

        relay->setSilent(false);
        s.forgetSaid();
        s.save();
        EXPECT_TRUE(s.said().isEmpty()) << s.said().join('\n').toStdString();
        EXPECT_EQ(codes(secondId), "- - - LTMOD - - - - - -");
        EXPECT_FALSE(s.record(c.first)->isChanged());
    }
}

} // namespace
