// A server that cannot be reached: the error reaches the caller quickly,
// nothing hangs and the password shows nowhere.
#include "common/dialogs.h"
#include "db/database_unreachable.h"
#include "db/gateway.h"
#include "support/loopback_port.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

// A read and a command are each sent to a server that cannot be reached. Each must throw
// DatabaseUnreachable with a non-empty message that does not contain the password.
TEST(GatewayUnreachable, ConnectionErrorReachesTheCallerWithoutThePassword)
{
    ScopedRecordingDialogs dialogs;
    const QString password = QStringLiteral("Very$ecret42");
    g_Conn_String = QStringLiteral("DRIVER=%1;Server=127.0.0.1;Port=%2;TDS_Version=7.4;UID=station;PWD=%3")
                        .arg(QStringLiteral(FREETDS_ODBC_DRIVER))
                        .arg(closedLoopbackPort())
                        .arg(password);
    QElapsedTimer timer;
    timer.start();
    // The first pass tries a read, the second a command.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                Get_Recordset(QStringLiteral("exec lab.dbo.tgrp_query @lab_id = 1"), true);
            else
                Execute_Command(QStringLiteral("update lab.dbo.lab_tracking set weight = 1"), true);
            ADD_FAILURE() << "an unreachable server must be an error";
        } catch (const DatabaseUnreachable& error) { // told apart from a refused statement
            EXPECT_FALSE(error.message().isEmpty());
            EXPECT_FALSE(error.message().contains(password)) << error.message().toStdString();
        }
    }
    // Both attempts together must end within 30 seconds, so neither one waits for the connection
    // for long.
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_TRUE(dialogs->messages.empty());
    // Clears the global string so later tests do not use this connection string.
    g_Conn_String.clear();
}
