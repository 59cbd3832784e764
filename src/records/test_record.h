#pragma once

#include <QString>
#include <cstdint>

// What every test record a rack position holds carries: the sample's
// identity and the state of its test. Lab_Id "0" with isEmpty true marks a
// place without a sample.
class TestRecord {
public:
    virtual ~TestRecord() = default;

    QString Lab_Id;
    QString Lab_Code;
    std::int16_t Run_no = 0;
    QString Priority;
    QString Status;
    bool isEmpty = false;

protected:
    TestRecord() = default;
    TestRecord(const TestRecord&) = default;
    TestRecord& operator=(const TestRecord&) = default;
};
