// A slow database call with screens on: the interface keeps painting and its
// timers fire, input made meanwhile is dropped, the indicator shows after a
// moment, and the caller gets the answer or the error as before.
#include "common/busy_indicator.h"
#include "common/dialogs.h"
#include "common/interface_wait.h"
#include "common/station_error.h"
#include "db/connection_pool.h"
#include "db/gateway.h"
#include "support/labsim_file.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kWaiting = QStringLiteral("show Waiting for the laboratory database\u2026");

class GatewayWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConnectionPool::clear();
        m_button.resize(200, 80);
        m_button.show();
        QObject::connect(&m_button, &QPushButton::clicked, [this] { ++m_clicks; });
    }

    // During the call: a click and a key press straight into the button, a
    // click queued for later, a timer tick counted.
    void touchDuringTheCall(int afterMs)
    {
        QTimer::singleShot(afterMs, [this] {
            m_timerFired = true;
            m_waitingSeen = InterfaceWait::waiting();
            QTest::mouseClick(&m_button, Qt::LeftButton);
            QTest::keyClick(&m_button, Qt::Key_Space);
            const QPointF centre(m_button.rect().center());
            QCoreApplication::postEvent(&m_button, new QMouseEvent(QEvent::MouseButtonPress, centre, centre,
                                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(&m_button, new QMouseEvent(QEvent::MouseButtonRelease, centre, centre,
                                                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        });
    }

    LabsimFile m_file{LabsimFile::Contents::Empty};
    ScopedRecordingDialogs m_dialogs;
    ScopedRecordingBusyIndicator m_indicator;
    QPushButton m_button{QStringLiteral("touch me")};
    int m_clicks = 0;
    bool m_timerFired = false;
    bool m_waitingSeen = false;
};

} // namespace

TEST_F(GatewayWait, ASlowQueryShowsTheIndicatorDropsInputAndAnswers)
{
    m_file.useAsStation(QStringLiteral("StatementDelayMs=900"));
    touchDuringTheCall(100);
    QElapsedTimer elapsed;
    elapsed.start();
    RecordSet rs = Get_Recordset(QStringLiteral("select 42 as answer, raise_warning('late') as w"), true);
    EXPECT_GE(elapsed.elapsed(), 800);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("answer")).toInt(), 42);
    ASSERT_EQ(m_dialogs->messages.size(), 1u); // the message still comes, after the wait
    EXPECT_TRUE(m_timerFired);
    EXPECT_TRUE(m_waitingSeen);
    EXPECT_EQ(m_indicator->calls, QStringList({kWaiting, QStringLiteral("hide")}));
    EXPECT_FALSE(InterfaceWait::waiting());

    // Nothing made during the wait arrives afterwards either.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_clicks, 0);
    // The button itself still works.
    QTest::mouseClick(&m_button, Qt::LeftButton);
    EXPECT_EQ(m_clicks, 1);
}

TEST_F(GatewayWait, AQuickCallShowsNothing)
{
    m_file.useAsStation();
    EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as one"), true));
    RecordSet rs = Get_Recordset(QStringLiteral("select 1 as one"), true);
    EXPECT_FALSE(rs.Eof());
    EXPECT_TRUE(m_indicator->calls.isEmpty());
}

TEST_F(GatewayWait, FailuresStillReachTheCallerAfterASlowCall)
{
    // A connect that fails after its delay: the caller's error, the
    // indicator gone, input dropped.
    m_file.useAsStation(QStringLiteral("ConnectDelayMs=700;FailConnect=1"));
    touchDuringTheCall(100);
    EXPECT_THROW(Execute_Command(QStringLiteral("select 1 as one"), true), StationError);
    EXPECT_EQ(m_indicator->calls, QStringList({kWaiting, QStringLiteral("hide")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_clicks, 0);
    EXPECT_FALSE(InterfaceWait::waiting());

    // A slow command whose repeat fails too.
    m_indicator->calls.clear();
    LabsimFile quiet{LabsimFile::Contents::Empty};
    quiet.useAsStation(QStringLiteral("ConnectDelayMs=700;FailStatementQuietly=1;FailStatement=2"));
    EXPECT_THROW(Execute_Command(QStringLiteral("select 1 as one"), true), StationError);
    EXPECT_EQ(m_indicator->calls, QStringList({kWaiting, QStringLiteral("hide")}));
    EXPECT_TRUE(m_dialogs->messages.empty());
}

TEST_F(GatewayWait, ACallFromATimerDuringAnotherCallRunsAfterItAndBothAnswer)
{
    m_file.useAsStation(QStringLiteral("StatementDelayMs=600"));
    m_file.clearJournalMark();
    int inner = 0;
    QStringList order;
    QTimer::singleShot(100, [&] {
        RecordSet rs = Get_Recordset(QStringLiteral("select 2 as n"), true);
        inner = rs.Eof() ? -1 : rs.Field(QStringLiteral("n")).toInt();
        order << QStringLiteral("inner returned");
    });
    RecordSet rs = Get_Recordset(QStringLiteral("select 1 as n"), true);
    order << QStringLiteral("outer returned");
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("n")).toInt(), 1);
    EXPECT_EQ(inner, 2);
    // One call at a time reaches the database, in the order they were made.
    EXPECT_EQ(m_file.statementsSinceMark(), QStringList({"select 1 as n", "select 2 as n"}));
    EXPECT_EQ(order, QStringList({"inner returned", "outer returned"}));
    // One indicator for the two nested waits.
    EXPECT_EQ(m_indicator->calls, QStringList({kWaiting, QStringLiteral("hide")}));
}

TEST_F(GatewayWait, ADialogATimerOpensDuringTheWaitCanBeAnswered)
{
    // The wait cannot end before such a dialog closes, so its touches must
    // reach it.
    m_file.useAsStation(QStringLiteral("StatementDelayMs=300"));
    int result = -1;
    QTimer::singleShot(50, [&] {
        QDialog dialog;
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QTimer::singleShot(100, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        QTimer::singleShot(3000, &dialog, [&dialog] { dialog.done(2); }); // the touch did not arrive
        result = dialog.exec();
    });
    RecordSet rs = Get_Recordset(QStringLiteral("select 1 as n"), true);
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(result, QDialog::Accepted);
    // The touch on the main window during the wait is still dropped.
    touchDuringTheCall(50);
    Get_Recordset(QStringLiteral("select 1 as n"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_clicks, 0);
}

TEST(InterfaceWaitEvents, WhatAPersonMakesIsInputAndTheStationsOwnEventsAreNot)
{
    struct Case {
        QEvent::Type type;
        bool spontaneous;
        bool input;
    } cases[] = {
        {QEvent::MouseButtonPress, true, true},   {QEvent::MouseButtonRelease, true, true},
        {QEvent::MouseButtonDblClick, true, true}, {QEvent::MouseMove, true, true},
        {QEvent::TouchBegin, true, true},          {QEvent::TouchUpdate, true, true},
        {QEvent::TouchEnd, true, true},            {QEvent::KeyPress, true, true},
        {QEvent::KeyRelease, true, true},          {QEvent::ShortcutOverride, true, true},
        {QEvent::Wheel, true, true},               {QEvent::ContextMenu, true, true},
        {QEvent::TabletPress, true, true},         {QEvent::Close, true, true},
        {QEvent::TabletRelease, true, true},       {QEvent::TabletMove, true, true},
        {QEvent::NonClientAreaMouseButtonPress, true, true},
        {QEvent::NonClientAreaMouseButtonRelease, true, true},
        {QEvent::NonClientAreaMouseButtonDblClick, true, true},
        {QEvent::NonClientAreaMouseMove, true, true},
        {QEvent::TouchCancel, true, true},         {QEvent::Shortcut, true, true},
        {QEvent::Gesture, true, true},             {QEvent::GestureOverride, true, true},
        {QEvent::NativeGesture, true, true},       {QEvent::InputMethod, true, true},
        {QEvent::InputMethodQuery, false, false},
        {QEvent::Close, false, false},             {QEvent::Paint, true, false},
        {QEvent::Timer, false, false},             {QEvent::UpdateRequest, false, false},
        {QEvent::Resize, true, false},             {QEvent::Show, false, false},
        {QEvent::MetaCall, false, false},          {QEvent::DeferredDelete, false, false},
    };
    for (const Case& c : cases) {
        QEvent event(c.type);
        if (c.spontaneous)
            QSpontaneKeyEvent::setSpontaneous(&event); // as the window system delivers it
        EXPECT_EQ(InterfaceWait::isUserInput(event), c.input) << c.type << " spontaneous " << c.spontaneous;
    }
}

namespace {

// A half-open server: reads and saves that get no answer, and the way out.
class GivingUp : public GatewayWait {
protected:
    void SetUp() override
    {
        GatewayWait::SetUp();
        InterfaceWait::setGiveUpDelayMs(800);
    }
    void TearDown() override { InterfaceWait::setGiveUpDelayMs(InterfaceWait::kGiveUpDelayMs); }

    // Touches the way out as soon as the panel offers it; notes whether it
    // was offered too early.
    void giveUpWhenOffered()
    {
        m_poll.setInterval(50);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            m_elapsedAtOffer = m_clock.elapsed();
            if (!m_indicator->giveUp)
                return;
            m_poll.stop();
            m_indicator->giveUp();
        });
        m_clock.start();
        m_poll.start();
    }

    // Lets the given-up job end on its own.
    static void awaitGivenUpJobs()
    {
        for (int i = 0; i < 200 && InterfaceWait::givenUpJobsRunning() > 0; ++i)
            QTest::qWait(50);
        ASSERT_EQ(InterfaceWait::givenUpJobsRunning(), 0);
    }

    QTimer m_poll;
    QElapsedTimer m_clock;
    qint64 m_elapsedAtOffer = 0;
};

} // namespace

TEST_F(GivingUp, AReadStuckInTheLoginIsGivenUpAndTheNextCallDoesNotQueueBehindIt)
{
    // The server takes the connection and does not answer the login.
    m_file.useAsStation(QStringLiteral("ConnectDelayMs=4000"));
    giveUpWhenOffered();
    try {
        Get_Recordset(QStringLiteral("select 1 as n"), true, Gateway::Call::Read);
        ADD_FAILURE() << "the read answered";
    } catch (const InterfaceWait::GivenUp& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("Nothing was changed")));
    }
    EXPECT_GE(m_elapsedAtOffer, 800); // not offered before its time
    EXPECT_EQ(m_indicator->calls,
              QStringList({kWaiting, QStringLiteral("offer give up"), QStringLiteral("withdraw give up"),
                           QStringLiteral("hide")}));
    EXPECT_FALSE(InterfaceWait::waiting());
    EXPECT_TRUE(m_dialogs->messages.empty());

    // The next call, to a server that answers, runs while the login given
    // up still hangs.
    LabsimFile answering{LabsimFile::Contents::Empty};
    answering.useAsStation();
    RecordSet rs = Get_Recordset(QStringLiteral("select 5 as n"), true, Gateway::Call::Read);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Field(QStringLiteral("n")).toInt(), 5);
    EXPECT_EQ(InterfaceWait::givenUpJobsRunning(), 1);

    // When the login finally succeeds, that connection runs nothing and is
    // closed: only the answering server's connection waits in the pool.
    awaitGivenUpJobs();
    EXPECT_EQ(ConnectionPool::waiting(), 1);
    EXPECT_EQ(m_file.lastStatementId(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_clicks, 0);
}

TEST_F(GivingUp, AReadGivenUpWhileItsStatementRunsIsCancelledAndItsConnectionNeverServesAgain)
{
    m_file.useAsStation(QStringLiteral("StatementDelayMs=2500"));
    giveUpWhenOffered();
    EXPECT_THROW(Get_Recordset(QStringLiteral("select 1 as n"), true, Gateway::Call::Read), InterfaceWait::GivenUp);
    const ConnectionPool::Counters before = ConnectionPool::counters();
    awaitGivenUpJobs();
    // Cancelled during its wait for the server: the statement never ran.
    EXPECT_EQ(m_file.lastStatementId(), 0);
    EXPECT_EQ(ConnectionPool::waiting(), 0);
    // The next call opens a connection of its own.
    RecordSet rs = Get_Recordset(QStringLiteral("select 6 as n"), true, Gateway::Call::Read);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(ConnectionPool::counters().opened - before.opened, 1);
    EXPECT_EQ(ConnectionPool::counters().reused - before.reused, 0);
}

TEST_F(GivingUp, ASaveIsNeverOfferedAWayOutButThePanelCountsTheSeconds)
{
    m_file.useAsStation(QStringLiteral("StatementDelayMs=2300"));
    struct Case {
        const char* what;
        std::function<void()> save;
    } cases[] = {
        {"a command", [] { EXPECT_TRUE(Execute_Command(QStringLiteral("select 1 as n"), true)); }},
        {"a query that saves",
         [] { EXPECT_FALSE(Get_Recordset(QStringLiteral("select 1 as n"), true).Eof()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_indicator->calls.clear();
        m_indicator->waited = -1;
        c.save();
        EXPECT_EQ(m_indicator->calls, QStringList({kWaiting, QStringLiteral("hide")}));
        EXPECT_GE(m_indicator->waited, 1); // the seconds are counted
    }
}

TEST_F(GatewayWait, CommittedInputMethodTextDoesNotReachAFocusedFieldDuringAWait)
{
    // A virtual keyboard or a scanner working through an input method.
    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    m_file.useAsStation(QStringLiteral("StatementDelayMs=400"));
    QTimer::singleShot(100, &field, [&field] {
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("4100022"));
        QCoreApplication::sendEvent(&field, &commit);
    });
    Get_Recordset(QStringLiteral("select 1 as n"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(field.text(), QString());
    // After the wait the same text arrives.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("4100022"));
    QCoreApplication::sendEvent(&field, &commit);
    EXPECT_EQ(field.text(), QStringLiteral("4100022"));
}

TEST(GivingUpOnThePanel, TheStationsPanelCountsTheSecondsAndItsStopButtonTakesTheTouchThatEndsTheWait)
{
    ScopedRecordingDialogs dialogs;
    auto previous = BusyIndicator::install(std::make_unique<OverlayBusyIndicator>());
    InterfaceWait::setGiveUpDelayMs(1200);
    ConnectionPool::clear();
    LabsimFile file{LabsimFile::Contents::Empty};
    file.useAsStation(QStringLiteral("ConnectDelayMs=4000"));

    auto panel = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("BusyIndicator") && widget->isVisible())
                return widget;
        return static_cast<QWidget*>(nullptr);
    };
    QString waitedText;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget* shown = panel();
        if (!shown)
            return;
        auto* stop = shown->findChild<QPushButton*>(QStringLiteral("BusyIndicatorStop"));
        if (!stop->isVisible())
            return;
        waitedText = shown->findChild<QLabel*>(QStringLiteral("BusyIndicatorWaited"))->text();
        poll.stop();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    poll.start();
    EXPECT_THROW(Get_Recordset(QStringLiteral("select 1 as n"), true, Gateway::Call::Read), InterfaceWait::GivenUp);
    EXPECT_TRUE(waitedText.startsWith(QStringLiteral("Waited 0:0"))) << waitedText.toStdString();
    EXPECT_EQ(panel(), nullptr);
    for (int i = 0; i < 200 && InterfaceWait::givenUpJobsRunning() > 0; ++i)
        QTest::qWait(50);
    InterfaceWait::setGiveUpDelayMs(InterfaceWait::kGiveUpDelayMs);
    BusyIndicator::install(std::move(previous));
}
