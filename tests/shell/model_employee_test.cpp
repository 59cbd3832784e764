// Employee: the password check and the employee list against labsim.
#include "shell/employee.h"
#include "shell/model_labsim.h"

#include <gtest/gtest.h>

namespace {

using ModelTest::DatabaseTest;

// Each test gets a fresh labsim file as the station's database, reset session globals and a
// cleared journal mark, all from DatabaseTest's SetUp.
class EmployeeLogin : public DatabaseTest {};

// The password check ignores trailing blanks, so "anna1001  " is accepted, yet Password keeps the
// text exactly as typed; Station is not touched by the login.
TEST_F(EmployeeLogin, AcceptedPasswordFillsTheEmployee)
{
    Employee e;
    e.Station = "VISUAL";
    ASSERT_TRUE(e.Login("anna1001  "));
    EXPECT_EQ(e.Emp_Num, 1001);
    EXPECT_TRUE(e.isAdmin);
    EXPECT_EQ(e.Full_name, "Anna Berg");
    EXPECT_EQ(e.First_Name, "Anna");
    EXPECT_EQ(e.Last_Name, "Berg");
    EXPECT_EQ(e.Department, "SCREENING");
    EXPECT_EQ(e.Password, "anna1001  "); // kept as typed
    EXPECT_EQ(e.Station, "VISUAL");
    EXPECT_EQ(e.Lab_Code, "KORVID");

    // The same Employee is reused: a second accepted login overwrites the first one's fields, so
    // isAdmin goes from true back to false; a quote in the password still matches.
    ASSERT_TRUE(e.Login("o'neil3"));
    EXPECT_EQ(e.Emp_Num, 1003);
    EXPECT_FALSE(e.isAdmin);
    EXPECT_EQ(e.Last_Name, "O'Neil");
}

// loginStatement drops trailing blanks and doubles each single quote, so "it's  " becomes 'it''s';
// @source is always 'Vyr' and @labcode is the default Lab_Code, KORVID.
TEST_F(EmployeeLogin, LoginStatementText)
{
    Employee e;
    EXPECT_EQ(e.loginStatement("tom2002 "),
              "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'tom2002', @labcode = 'KORVID'");
    EXPECT_EQ(e.loginStatement("it's  "),
              "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'it''s', @labcode = 'KORVID'");
    // What reached the database: the same text, password masked by the journal.
    e.Login("nobody");
    ASSERT_EQ(lab.statementsSinceMark().size(), 1);
    EXPECT_TRUE(lab.statementsSinceMark()[0].startsWith("exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = '"));
    EXPECT_TRUE(lab.statementsSinceMark()[0].endsWith("', @labcode = 'KORVID'"));
    EXPECT_FALSE(lab.statementsSinceMark()[0].contains("nobody"));
}

// A refusal clears Emp_Num to -1 and empties Full_name and Password but keeps Station; logging in
// again inside the loop makes each refusal start from a filled employee.
TEST_F(EmployeeLogin, RefusedPasswordResetsTheEmployee)
{
    Employee e;
    e.Station = "VISUAL";
    ASSERT_TRUE(e.Login("tom2002"));
    for (const char* refused : {"wrong", "dan5005", "hans2001"}) {
        EXPECT_FALSE(e.Login(refused)) << refused;
        EXPECT_EQ(e.Emp_Num, -1);
        EXPECT_EQ(e.Full_name, "");
        EXPECT_EQ(e.Password, "");
        EXPECT_EQ(e.Station, "VISUAL");
        EXPECT_TRUE(e.Login("tom2002"));
    }
}

// validate_password is replaced by a fixed row; a row with a null EMP_NUM makes Login return false
// without resetting, unlike a refusal, so Tom Hill's fields and password stay.
TEST_F(EmployeeLogin, RowWithoutNumberLeavesTheEmployeeAsItWas)
{
    Employee e;
    ASSERT_TRUE(e.Login("tom2002"));
    ModelTest::replaceProcedure(lab, "lab", "validate_password",
                                "-- param @source\n-- param @UserPassword\n-- param @labcode\n"
                                "SELECT NULL AS EMP_NUM, 0 AS ISADMIN, 'X' AS FIRSTNAME, 'Y' AS LASTNAME, "
                                "'Z' AS Vyr_Func;");
    EXPECT_FALSE(e.Login("anything"));
    EXPECT_EQ(e.Emp_Num, 1002);
    EXPECT_EQ(e.Full_name, "Tom Hill");
    EXPECT_EQ(e.Password, "tom2002");

    // A null administrator flag counts as no administrator.
    ModelTest::replaceProcedure(lab, "lab", "validate_password",
                                "-- param @source\n-- param @UserPassword\n-- param @labcode\n"
                                "SELECT 77 AS EMP_NUM, NULL AS ISADMIN, ' Al ' AS FIRSTNAME, 'Bo ' AS LASTNAME, "
                                "NULL AS Vyr_Func;");
    // Full_name is built from the trimmed names (" Al " and "Bo " give "Al Bo"), while First_Name
    // keeps its blanks; Department comes from the Vyr_Func column, and null gives empty.
    EXPECT_TRUE(e.Login("x"));
    EXPECT_EQ(e.Emp_Num, 77);
    EXPECT_FALSE(e.isAdmin);
    EXPECT_EQ(e.Full_name, "Al Bo");
    EXPECT_EQ(e.First_Name, " Al ");
    EXPECT_EQ(e.Department, "");
}

// With every statement failing, Login returns false and resets Emp_Num from 5 to -1, exactly as a
// refused password does.
TEST_F(EmployeeLogin, UnreachableDatabaseIsARefusedLogin)
{
    lab.useAsStation("FailStatement=1");
    Employee e;
    e.Emp_Num = 5;
    EXPECT_FALSE(e.Login("tom2002"));
    EXPECT_EQ(e.Emp_Num, -1);
}

// Employee_Refresh clears Full_name but keeps Department; Employee_Reset restores Lab_Code to
// KORVID and clears Department, yet keeps Station and Supervisor.
TEST_F(EmployeeLogin, ResetAndRefresh)
{
    Employee e;
    EXPECT_EQ(e.Emp_Num, -1);
    EXPECT_EQ(e.Lab_Code, "KORVID");
    e.Station = "SPAT";
    e.Supervisor = 9;
    e.Full_name = "A B";
    e.Department = "D";
    e.Employee_Refresh();
    EXPECT_EQ(e.Full_name, "");
    EXPECT_EQ(e.Department, "D");
    e.Lab_Code = "X";
    e.Employee_Reset();
    EXPECT_EQ(e.Lab_Code, "KORVID");
    EXPECT_EQ(e.Department, "");
    EXPECT_EQ(e.Station, "SPAT");
    EXPECT_EQ(e.Supervisor, 9);
}

// An empty group lists the whole lab, and false adds dismissed = 'N'. A group adds a func_group
// filter and a union with every emp_num that is a supervisor_id of that group's members.
TEST_F(EmployeeLogin, EmployeeListPiecesAndRows)
{
    Employee e;
    EXPECT_EQ(e.employeeListStatement("", true),
              "select * from   pelmo.dbo.view_employees(nolock) where  lab_code = 'KORVID' "
              "Order by    job_desc, full_name ");
    EXPECT_EQ(e.employeeListStatement("", false),
              "select * from   pelmo.dbo.view_employees(nolock) where  lab_code = 'KORVID' "
              "and    dismissed = 'N'Order by    job_desc, full_name ");
    const QString group = e.employeeListStatement("SCREENING", false);
    EXPECT_EQ(group,
              "select * from   pelmo.dbo.view_employees(nolock) where  lab_code = 'KORVID' and    dismissed = 'N'"
              "and    (func_group is not null and func_group = 'SCREENING') union select * "
              "from   pelmo.dbo.view_employees(nolock)where  emp_num in ( select  distinct supervisor_id "
              "from    pelmo.dbo.view_employees(nolock) where   lab_code = 'KORVID' "
              "and     (func_group is not null and func_group = 'SCREENING') and    dismissed = 'N')"
              "Order by    job_desc, full_name ");
    // Whatever the dismissed flag, a group with a quote keeps its parentheses balanced and is
    // doubled inside the literal.
    for (bool dismissed : {false, true}) {
        const QString text = e.employeeListStatement("WEIGH'ING", dismissed);
        EXPECT_EQ(text.count('('), text.count(')'));
        EXPECT_TRUE(text.contains("func_group = 'WEIGH''ING'"));
    }

    // The list the database gives: the group's people and their supervisors.
    RecordSet rs = e.Employee_List("SCREENING", false);
    ASSERT_TRUE(rs.isOpen());
    QList<int> numbers;
    for (; !rs.Eof(); rs.MoveNext())
        numbers << rs.Field("emp_num").toInt();
    // Sorting makes the check compare only which numbers came back, not the order the union
    // returns.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (QList<int>{1001, 1002, 1003, 1007}));
    // Employee_List sends exactly the text employeeListStatement built for the same arguments.
    EXPECT_EQ(lab.lastStatement(), group);
}

} // namespace
