#pragma once

#include <QString>

class Employee;
class TestRecord;

// Who did a piece of work, at which station and machine, on which sample
// and where it stands: every entry of the station's record and of its work
// journal names them so.
struct Attribution {
    QString employeeName;   // trimmed
    QString employeeNumber;
    QString station;        // the station's word ("VISUAL")
    QString host;           // the machine's host name, which tells two stations apart
    QString rack;           // the rack's description ("SCR-0001"); "" on no rack
    int place = -1;         // on the rack, counted from 0
    QString labId;          // trimmed
    QString workOrder;      // trimmed
    int run = 0;

    // This machine's host name, as the record and the photographs carry it.
    static QString thisHost();
};

// Fills it from who is logged in (nullptr: nobody, so no name, number or
// station) and the sample's record, which knows where it stands.
Attribution attributionOf(const Employee* employee, const TestRecord& record);
