#pragma once

#include <QString>
#include <QStringList>

// The ten rating fields of the testing screen: the field name each field
// button carries as its tag, and the reference pictures its panel shows
// (picture k stands for rating k of the field's scale).
namespace RatingFields {

inline constexpr int kCount = 10;

// The field name of button i (0 to 9).
QString tag(int index);

// The picture list of a field, "~" between file names, chosen by the field
// name in capitals; "" for a name that is no field.
QString pictureList(const QString& fieldName);

// The list split into its file names.
QStringList pictures(const QString& fieldName);

} // namespace RatingFields
