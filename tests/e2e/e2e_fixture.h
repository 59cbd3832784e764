#pragma once

// One station in this process on a fresh labsim file with the demo
// laboratory, and a temporary image share.

#include "e2e/station_hands.h"
#include "shell/model_labsim.h"
#include "support/labsim_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{' << texts.join(QStringLiteral(" | ")).toStdString() << '}';
}

// SCR-0001 (rack 1): every place outstanding; places 8 and 17 (indexes 7,
// 16) empty. Place index i holds sample 041000(21 + i).
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { startStation(); }
    void TearDown() override { station.reset(); }

    void startStation(const QString& extraKeys = QString(), int cameras = 2)
    {
        station.reset();
        lab.useAsStation(extraKeys);
        station = std::make_unique<StationHands>(QStringLiteral(E2E_RUN_FOLDER), share.path(),
                                                 QStringLiteral(CONVERT_EXE), cameras);
    }

    QString db(const QString& sql) const { return ModelTest::scalar(lab, sql); }
    // "1001 VISUAL" for a held rack, "free" for a free one.
    QString holder(int rackId) const
    {
        return db(QStringLiteral("select coalesce(curr_user || ' ' || curr_station, 'free') "
                                 "from labrack__racks where rack_id = %1")
                      .arg(rackId));
    }
    // The ten codes of a run of a sample, "-" for none, in the order of
    // the save's parameters.
    QString codes(int labId, int run = 1) const
    {
        return db(QStringLiteral("select coalesce(WHITE_METAL,'-')||' '||coalesce(BABBITT,'-')||' '||"
                                 "coalesce(PRECIPITATE,'-')||' '||coalesce(SILT,'-')||' '||coalesce(DEBRIS,'-')||' '||"
                                 "coalesce(DIRT,'-')||' '||coalesce(APPEARANCE,'-')||' '||coalesce(ODOR,'-')||' '||"
                                 "coalesce(H2O_EMUL,'-')||' '||coalesce(H2O_FREE,'-') "
                                 "from lab__testgroup_screen where lab_id = %1 and run_no = %2")
                      .arg(labId)
                      .arg(run));
    }
    // The visual, water and image check states of run 1: "0 -1 0".
    QString checks(int labId) const
    {
        return db(QStringLiteral("select STATUS_VISUAL||' '||STATUS_SPAT||' '||STATUS_IMAGE "
                                 "from lab__testgroup_screen where lab_id = %1 and run_no = 1")
                      .arg(labId));
    }
    // The screening test's status and priority: "PENDING NORMAL".
    QString tracking(int labId) const
    {
        return db(QStringLiteral("select status||' '||priority from lab__lab_tracking "
                                 "where lab_id = %1 and test_group = 'SCREEN' and run_no = 1")
                      .arg(labId));
    }

    LabsimFile lab;
    QTemporaryDir share;
    std::unique_ptr<StationHands> station;
};
