/*
 * Builds the who-and-where of one piece of work from the logged-in employee and the sample's
 * record. The host name always comes from this machine, never from either input.
 */
#include "work/attribution.h"

#include "common/textrules.h"
#include "records/test_record.h"
#include "shell/employee.h"

#include <QSysInfo>

using TextRules::trimBlanks;

Attribution attributionOf(const Employee* employee, const TestRecord& record)
{
    Attribution a;
    // With no employee, the name, number and station stay empty, while the host and the sample's
    // place are still filled.
    if (employee) {
        a.employeeName = trimBlanks(employee->Full_name);
        a.employeeNumber = QString::number(employee->Emp_Num);
        a.station = employee->Station;
    }
    a.host = Attribution::thisHost();
    a.rack = record.where.rack;
    a.place = record.where.place;
    a.labId = trimBlanks(record.Lab_Id);
    a.workOrder = record.where.workOrder;
    a.run = record.Run_no;
    return a;
}

QString Attribution::thisHost()
{
    return QSysInfo::machineHostName();
}
