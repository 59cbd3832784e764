/*
 * Holds the logged-in technician. Login sends the password and lab code to the laboratory
 * database's validate_password procedure and copies the returned row into the fields.
 * Employee_List queries the employee view for the lab code. The reset calls clear the login. Both
 * statements are built as text, and each value is passed through SqlLiteral::escaped before it is
 * put in quotes.
 */
#include "shell/employee.h"

#include "common/textrules.h"
#include "db/gateway.h"
#include "db/sql_literal.h"

using TextRules::trimBlanks;

void Employee::Employee_Reset()
{
    Emp_Num = -1;
    isAdmin = false;
    First_Name.clear();
    Last_Name.clear();
    Full_name.clear();
    Password.clear();
    Department.clear();
    // The lab code returns to its default here, so a reset also sets which lab the next password
    // check and list ask for.
    Lab_Code = QStringLiteral("KORVID");
}

void Employee::Employee_Refresh()
{
    // Only the number and the name change; lab code, password, admin flag and department stay.
    Emp_Num = -1;
    Full_name.clear();
}

QString Employee::loginStatement(const QString& vPassword) const
{
    // The password goes through TextRules::trimTrailingBlanks and is escaped; the lab code is
    // escaped; each sits inside single quotes.
    return QStringLiteral("exec lab.dbo.validate_password @source = 'Vyr', ")
        + QStringLiteral("@UserPassword = '") + SqlLiteral::escaped(TextRules::trimTrailingBlanks(vPassword))
        + QStringLiteral("', ") + QStringLiteral("@labcode = '") + SqlLiteral::escaped(Lab_Code)
        + QStringLiteral("'");
}

bool Employee::Login(const QString& vPassword)
{
    RecordSet rs = Get_Recordset(loginStatement(vPassword), true, Gateway::Call::Read);
    // A failed statement reads as no row: the password counts as not
    // recognised. A server that cannot be reached throws; the login button
    // treats that as a refused login.
    if (rs.Eof()) {
        Employee_Reset();
        return false;
    }
    // A row without EMP_NUM returns false but, unlike the empty result above, keeps the earlier
    // login's fields.
    const QVariant number = rs.Field(QStringLiteral("EMP_NUM"));
    if (number.isNull()) {
        rs.Close();
        return false;
    }
    // Convert everything first so a bad value leaves the object unchanged.
    const std::int16_t empNum = TextRules::toInt16(number);
    const QVariant admin = rs.Field(QStringLiteral("ISADMIN"));
    // A null administrator flag counts as not an administrator.
    const bool administrator = !admin.isNull() && TextRules::isNumeric(admin) && TextRules::toNumber(admin) == 1;
    const QString first = rs.Field(QStringLiteral("FIRSTNAME")).toString();
    const QString last = rs.Field(QStringLiteral("LASTNAME")).toString();
    const QString department = trimBlanks(rs.Field(QStringLiteral("Vyr_Func")).toString());
    rs.Close();

    Emp_Num = empNum;
    isAdmin = administrator;
    // Full_name is built from trimmed parts, while First_Name and Last_Name keep the text as the
    // server sent it.
    Full_name = trimBlanks(first) + QLatin1Char(' ') + trimBlanks(last);
    First_Name = first;
    Last_Name = last;
    // The password is kept as typed, not trimmed.
    Password = vPassword;
    Department = department;
    return true;
}

QString Employee::employeeListStatement(const QString& whatDepartment, bool includeDismissed) const
{
    const QString lab = SqlLiteral::escaped(Lab_Code);
    const QString group = SqlLiteral::escaped(whatDepartment);
    QString sql = QStringLiteral("select * ") + QStringLiteral("from   pelmo.dbo.view_employees(nolock) ")
        + QStringLiteral("where  lab_code = '") + lab + QStringLiteral("' ");
    // Without dismissed employees, only rows with dismissed = 'N' are taken.
    if (!includeDismissed)
        sql += QStringLiteral("and    dismissed = 'N'");
    if (!whatDepartment.isEmpty()) {
        // With a department, the first select is narrowed to that func_group. A union then adds
        // every employee named as supervisor_id by someone of that group in the lab; the
        // supervisors' own group is not checked.
        sql += QStringLiteral("and    (func_group is not null and func_group = '") + group + QStringLiteral("') ")
            + QStringLiteral("union ") + QStringLiteral("select * ")
            + QStringLiteral("from   pelmo.dbo.view_employees(nolock)") + QStringLiteral("where  emp_num in ( ")
            + QStringLiteral("select  distinct ") + QStringLiteral("supervisor_id ")
            + QStringLiteral("from    pelmo.dbo.view_employees(nolock) ") + QStringLiteral("where   lab_code = '")
            + lab + QStringLiteral("' ") + QStringLiteral("and     (func_group is not null and func_group = '")
            + group + QStringLiteral("') ");
        if (!includeDismissed)
            sql += QStringLiteral("and    dismissed = 'N'");
        sql += QStringLiteral(")");
    }
    // The order applies to the whole result, union included: by job_desc, then full_name.
    sql += QStringLiteral("Order ") + QStringLiteral("by    job_desc, ") + QStringLiteral("full_name ");
    return sql;
}

RecordSet Employee::Employee_List(const QString& whatDepartment, bool includeDismissed)
{
    return Get_Recordset(employeeListStatement(whatDepartment, includeDismissed), true, Gateway::Call::Read);
}
