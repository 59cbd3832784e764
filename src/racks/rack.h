#pragma once

#include "db/record_set.h"
#include "racks/rack_positions.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

// What a station word (the logged-in employee's Station) chooses: the test
// record of each position and the optional pieces of the rack queries.
struct StationWordRules {
    enum class Record { None, Screen, Weights, PrtCount };
    QString rackLoadExtra;   // appended to the rack load
    QString getSamplesExtra; // appended to the outstanding racks query
    QString priorityInsert;  // inserted before the priority query's last ", 0"
    Record record = Record::None;

    // Words are compared exactly, case and blanks counting.
    static StationWordRules forWord(const QString& station);
    // A new test record of the chosen kind (none for Record::None).
    std::shared_ptr<TestRecord> createRecord() const;
};

// The rack the station works on: its positions, the acquisition protocol
// ("GET" / "PUT") and the rack queries.
class Rack {
public:
    Rack();

    QString Curr_Station;
    QVariant Curr_User;   // "" when no holder is recorded
    QString Rack_Status;
    QVariant Emp_Num;
    QString Lab_Code;
    QDateTime Rack_Date;
    QString Rack_Desc;
    QString Rack_id;
    std::vector<std::shared_ptr<RackPositions>> Pos; // Pos[n] is place n

    // Asks the database to assign ("GET") or give back ("PUT") the rack;
    // true when granted. Any other action word, or a rack without an
    // identifier, sends nothing and answers false; an identifier that is no
    // whole number throws StationError before anything is sent.
    bool Rack_Status_Update(const QString& sAction);
    bool isRackLoggedOut(bool bForceLogout) const;
    void Initialize_pos();
    void Pos_Release();
    RecordSet Get_Rack_Priority(const QString& sLabCode, const QString& sTestGroup);
    RecordSet Get_Samples(const QString& sTestGroup, const QString& sPriority);
    RecordSet Rack_Outstanding_Tests(bool isWeighed);
    // The description of the rack holding a sample; "" when no row, or a row
    // without a description (null or blanks), answers. A statement the
    // database did not run throws StationError: an answer that never came
    // must not pass for "no rack holds it".
    QString Rack_Holding(const QVariant& Lab_Number, const QVariant& Test_Group);
    // The description of the rack holding a sample, or the current one when
    // no rack does.
    QString Sample_Found(const QVariant& Lab_Number, const QVariant& Test_Group);
    // Adds the next position from the current row (nullptr: an empty place).
    // A row with a value that cannot be converted throws StationError
    // before anything is added.
    void Rack_Set(const RecordSet* rRS, std::int16_t vPosition);
    // Loads the rack with this description into at least 20 positions. A row
    // with a null where a value is needed is left out (its place stays
    // empty), as is any later row that cannot be read; a first row that
    // cannot be read otherwise, a statement the database did not run, or a
    // connection that cannot be opened, throws
    // StationError and leaves 20 empty places and no identifier.
    void Rack_Load(const QString& sId, const QString& sTestGroup);

    // The statement texts.
    QString rackLoadStatement(const QString& sId, const QString& sTestGroup) const;
    QString statusUpdateStatement(const QString& sAction) const;
    QString getSamplesStatement(const QString& sTestGroup, const QString& sPriority) const;
    QString rackPriorityStatement(const QString& sLabCode, const QString& sTestGroup) const;
    QString sampleFoundStatement(const QVariant& Lab_Number, const QVariant& Test_Group) const;
    QString outstandingTestsStatement(bool isWeighed) const;

    static constexpr int kPlaces = 20;
};
