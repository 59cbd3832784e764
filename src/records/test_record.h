#pragma once

#include <QString>
#include <cstdint>

// Where a sample stands: set when the rack is loaded, so what the sample's
// record does can say where without searching the rack.
struct RackPlace {
    QString rack;      // the rack's description ("SCR-0001"); "" on no rack
    int place = -1;    // counted from 0
    QString workOrder; // the sample's work order, trimmed
};

// What every test record a rack position holds carries: the sample's
// identity, where it stands and the state of its test. Lab_Id "0" with
// isEmpty true marks a place without a sample.
class TestRecord {
public:
    virtual ~TestRecord() = default;

    QString Lab_Id;
    QString Lab_Code;
    std::int16_t Run_no = 0;
    QString Priority;
    QString Status;
    bool isEmpty = false;
    RackPlace where;

protected:
    TestRecord() = default;
    TestRecord(const TestRecord&) = default;
    TestRecord& operator=(const TestRecord&) = default;
};
