// The laboratory's server receives what labsim's own driver receives: the
// road of one sample through FreeTDS and `labsim serve` leaves the same
// statement texts, byte for byte, as the same road inside the process.

#include "e2e/e2e_fixture.h"
#include "support/freetds_road.h"

namespace {

// Log in, open place 7, rate its silt, photograph, save, and leave.
void oneSample(StationHands& s)
{
    s.logIn(QStringLiteral("anna1001"));
    s.touchPlace(6);
    s.rate(3, 3);
    s.touch(s.test()->lbl_Capture);
    s.save();
    s.questionAnswer = Form_AlertYesNo::kNo;
    s.touch(s.rack()->lbl_exit);
}

// Compares the network road with the driver inside the process: registered
// on the network road only (by the suite's name); the guard is for a run by hand.
class JournalRoadOverFreeTds : public EndToEnd {
protected:
    void SetUp() override
    {
        if (!TestSupport::overFreeTds())
            GTEST_SKIP() << "compares the network road with the driver inside the process; runs on the network road";
        EndToEnd::SetUp();
    }
};

TEST_F(JournalRoadOverFreeTds, TheRoadOfOneSampleSendsTheSameStatementsOverFreeTdsAsInsideTheProcess)
{
    oneSample(*station);
    const QStringList overTheNetwork = lab.journal();
    EXPECT_TRUE(station->said().isEmpty()) << station->said().join('\n').toStdString();

    station.reset();
    LabsimFile inside;
    g_Conn_String = inside.connectionString();
    station = std::make_unique<StationHands>(QStringLiteral(E2E_RUN_FOLDER), share.path(), QStringLiteral(CONVERT_EXE));
    oneSample(*station);
    const QStringList inTheProcess = inside.journal();

    ASSERT_GT(inTheProcess.size(), 5);
    EXPECT_EQ(overTheNetwork, inTheProcess);
}

} // namespace
