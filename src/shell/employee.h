#pragma once

#include "db/record_set.h"

#include <QString>
#include <cstdint>

// The logged-in technician as the laboratory database's password check
// describes him. Fields that only store are plain members.
class Employee {
public:
    Employee() { Employee_Reset(); }

    QString Full_name;
    std::int16_t Emp_Num = -1;
    QString Department;
    QString Lab_Code;
    std::int16_t Supervisor = 0;
    QString FullName_Supervisor;
    QString Password;
    bool isAdmin = false;
    QString First_Name;
    QString Last_Name;
    QString Station;

    // Nobody logged in; Station and the supervisor fields are kept.
    void Employee_Reset();
    // Clears the number and the name only.
    void Employee_Refresh();

    // Checks the password with the laboratory database and, when accepted,
    // takes over the employee's data. No row resets the object; a row
    // without an employee number leaves it as it was.
    bool Login(const QString& vPassword);

    // The laboratory's employees, optionally of one functional group (with
    // the supervisors of that group) and optionally with dismissed ones.
    RecordSet Employee_List(const QString& whatDepartment, bool includeDismissed);

    // The statement texts, for the database calls above.
    QString loginStatement(const QString& vPassword) const;
    QString employeeListStatement(const QString& whatDepartment, bool includeDismissed) const;
};
