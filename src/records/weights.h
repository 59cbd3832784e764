#pragma once

#include "records/test_record.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

// The sample weight of one rack position on a weighing station. The rating
// operations of the screening record exist here with empty answers.
class Weights : public TestRecord {
public:
    Weights();

    QString Test_Group;
    QString Test_Action;
    QString Weight;
    QString dflt_Weight;

    // Checks an entered weight (grams, an optional lower-case "g" after the
    // number) and stores it; zero and negative numbers show a message.
    bool Weight_Assigned(const QVariant& value);
    // Writes the weight to the test group's table (and the tracking row)
    // for the session's test group g_Test_Group.
    bool Save_Weight(const QVariant& unused = QVariant());
    bool isChanged() const { return Weight != dflt_Weight; }
    void SetValues() { Weight.clear(); }

    QString Rating_Strings(const QString&) const { return QString(); }
    QString Get_Rating_String(const QString&) const { return QString(); }
    std::int16_t Field_Value_Get(const QString&) const { return 0; }
    void Field_Value_Set(const QString&, std::int16_t) {}

    // The weight as written into the statements: " 'nnnnn' " (at most five
    // characters of the trimmed weight, quotes doubled) or " null ".
    static QString sqlForm(const QString& weight);
    // The table suffix of a test group ("" when it has no weight table).
    static QString tableSuffix(const QString& testGroup);

private:
    // The SQL form this record last made of Weight. A save that did not go
    // through leaves Weight in that form; only the very text made here is
    // taken as converted, whatever else Weight is set to is converted again.
    std::optional<QString> m_madeSqlForm;
};
