#pragma once

#include "records/test_record.h"

#include <QString>
#include <cstdint>
#include <memory>

// One place of a rack: the sample standing there, its test state and its
// test record. A plain value holder; the rack model fills it once.
class RackPositions {
public:
    QString TargetWeight;
    bool isSaved = false;
    QString Init_Status;
    bool doPicture = false;
    QString Component_Code;
    QString Lab_Id;
    std::shared_ptr<TestRecord> Rec; // shared with the testing screen
    QString Priority;
    QString Kit_Type;
    std::int16_t Run_no = 0;
    QString Status;
    QString Sample_Desc;
    QString Sample_ID;
    bool Active = false;
    QString Type_;
    std::int16_t Column = 0;
    std::int16_t Row = 0;
    std::int16_t Y = 0; // the Y co-ordinate of the position in the rack
    std::int16_t X = 0; // the X co-ordinate of the position in the rack
    std::int16_t Pos = 0; // the position in the rack, counted from 0
};
