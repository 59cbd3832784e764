// A slow password check: the station shows it is busy, and a touch on the
// login screen while the check runs does nothing, neither then nor after.

#include "screens_fixture.h"

#include "common/busy_indicator.h"
#include "db/connection_pool.h"
#include "shell/employee.h"
#include "support/labsim_file.h"

#include <QTimer>

namespace {

class SlowPasswordCheck : public ShellScreens {
protected:
    void SetUp() override
    {
        ShellScreens::SetUp();
        ConnectionPool::clear(); // the check pays for its own connect
        login = &Start_Station();
        login->show();
        lab.useAsStation(QStringLiteral("ConnectDelayMs=1200"));
    }

    LabsimFile lab;
    Form_Login* login = nullptr;
    ScopedRecordingBusyIndicator indicator;
};

} // namespace

TEST_F(SlowPasswordCheck, ATouchDuringTheCheckDoesNotReopenTheKeyboard)
{
    typed = QStringLiteral("tom2002");
    bool touched = false;
    // The keyboard has closed and the check is running: touch Login again.
    QTimer::singleShot(300, [&] {
        touched = true;
        QTest::mouseClick(login->cmd_Login, Qt::LeftButton);
    });
    QTest::mouseClick(login->cmd_Login, Qt::LeftButton);
    // Whatever was held back would arrive now.
    QCoreApplication::processEvents();
    ASSERT_TRUE(touched);

    EXPECT_TRUE(login->LoginResult);
    EXPECT_EQ(g_Current_Employee->Emp_Num, 1002);
    EXPECT_EQ(keyboardShown, 1);
    EXPECT_EQ(indicator->calls,
              QStringList({QStringLiteral("show Waiting for the laboratory database\u2026"), QStringLiteral("hide")}));
    EXPECT_EQ(session->calls, QStringList({"load Testing", "load Rack", "show Rack owned"}));
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(g_Station_State, "ACTIVE");
}
