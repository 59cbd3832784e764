// Saving a rack's positions, with each sample's save replaced: which
// failures end the save and which let it go on, and how each sample is
// reported.
#include "common/interface_wait.h"
#include "db/database_unreachable.h"
#include "db/save_in_doubt.h"
#include "racks/rack_positions.h"
#include "records/screen.h"
#include "records/stored_ratings.h"
#include "shell/employee.h"
#include "testing/rack_save.h"
#include "work/station_work_db.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Four places: three changed samples (work orders 0410002n) and an empty
// place between the second and third.
std::vector<std::shared_ptr<RackPositions>> rackOfFour()
{
    // Place index 2 is the empty one. Its Lab_Id is "0" and it has no description.
    std::vector<std::shared_ptr<RackPositions>> positions;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_shared<RackPositions>();
        auto record = std::make_shared<Screen>();
        p->Pos = static_cast<std::int16_t>(i);
        p->Lab_Id = i == 2 ? QStringLiteral("0") : QString::number(4100021 + i);
        // The description has a leading zero and a trailing space. The outcome reports index 1 as
        // "place 2 (04100022)", so places are counted from one and the description is trimmed.
        p->Sample_Desc = i == 2 ? QString() : QStringLiteral("0%1 ").arg(4100021 + i);
        record->Lab_Id = p->Lab_Id;
        record->isEmpty = i == 2;
        if (i != 2)
            record->Silt = QStringLiteral("HEAVY");
        p->Rec = record;
        positions.push_back(p);
    }
    return positions;
}

// Every test here points the work database at its own temporary folder and restores the previous
// one afterwards.
struct RackSaveTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previousFolder = StationWorkDb::useFolder(folder.path());
    }
    void TearDown() override { StationWorkDb::useFolder(previousFolder); }

    QTemporaryDir folder;
    QString previousFolder;
    Employee employee;
};

} // namespace

TEST_F(RackSaveTest, AFailureEndsTheSaveOnlyWhereTheNextSampleWouldWaitForTheSameAnswer)
{
    using Stop = RackSaveOutcome::Stop;
    struct Case {
        const char* name;
        std::function<void()> fail; // what the save of place 2 throws
        // A pointer to the outcome list in which the failing place must appear.
        QStringList RackSaveOutcome::*listed; // where place 2 is named
        Stop stop;
    };
    const Case cases[] = {
        {"link broke", [] { throw SaveInDoubt(QStringLiteral("broke"), SaveInDoubt::Why::LinkBroke); },
         &RackSaveOutcome::inDoubt, Stop::No},
        {"no answer in time", [] { throw SaveInDoubt(QStringLiteral("late"), SaveInDoubt::Why::NoAnswerInTime); },
         &RackSaveOutcome::unanswered, Stop::NoAnswerInTime},
        {"given up once sent", [] { throw SaveInDoubt(QStringLiteral("gone"), SaveInDoubt::Why::GivenUp); },
         &RackSaveOutcome::givenUp, Stop::GivenUp},
        {"given up before it went out", [] { throw InterfaceWait::GivenUp(QStringLiteral("gone")); },
         &RackSaveOutcome::notSaved, Stop::GivenUp},
        {"unreachable", [] { throw DatabaseUnreachable(QStringLiteral("no server")); }, &RackSaveOutcome::notSaved,
         Stop::Unreachable},
        {"not saved", [] { throw StationError(QStringLiteral("not saved")); }, &RackSaveOutcome::notSaved, Stop::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto positions = rackOfFour();
        QStringList tried;
        const RackSave save(
            employee,
            [&](Screen& record, FoundBeforeSave&) {
                // As the real save: a record without changes sends nothing.
                if (!record.isChanged())
                    return false;
                // Records each sample that actually sent something. The empty place never gets
                // this far.
                tried << record.Lab_Id;
                if (record.Lab_Id == QLatin1String("4100022"))
                    c.fail();
                // These values are set only on success. The first position showing them proves the
                // outcome copies a stored record's status and priority back to its position.
                record.Status = QStringLiteral("DONE");
                record.Priority = QStringLiteral("RUSH");
                return true;
            },
            QStringLiteral("digest"));
        std::vector<std::size_t> settled;
        // The callback runs for all four indexes: the empty place, the failed one, and any not
        // tried after a stop.
        const RackSaveOutcome outcome = save.run(positions, [&](std::size_t i) { settled.push_back(i); });

        EXPECT_EQ(settled, (std::vector<std::size_t>{0, 1, 2, 3}));
        const bool goesOn = c.stop == Stop::No;
        EXPECT_EQ(outcome.stop, c.stop);
        // After a stop the last sample is never tried, so only index 0 is stored.
        EXPECT_EQ(tried, goesOn ? QStringList({"4100021", "4100022", "4100024"}) : QStringList({"4100021", "4100022"}));
        EXPECT_EQ(outcome.stored, goesOn ? std::vector<std::size_t>({0, 3}) : std::vector<std::size_t>({0}));
        EXPECT_EQ(positions[0]->Status, "DONE");
        EXPECT_EQ(positions[0]->Priority, "RUSH");
        EXPECT_EQ(positions[1]->Status, "");
        // The failed one, and the one not tried after a stop; the empty
        // place is nobody's failure.
        EXPECT_EQ(outcome.failures, goesOn ? 1 : 2);
        QStringList expected{"place 2 (04100022)"};
        if (!goesOn && c.listed == &RackSaveOutcome::notSaved)
            expected << "place 4 (04100024)";
        EXPECT_EQ(outcome.*c.listed, expected);
        if (!goesOn && c.listed != &RackSaveOutcome::notSaved) {
            EXPECT_EQ(outcome.notSaved, QStringList({"place 4 (04100024)"}));
        }
    }
}
