/*
 * Keeps the ten rating fields in a fixed table of tag and "~"-joined picture list, in button
 * order, and finds an entry either by button index or by upper-cased field name. The amount fields
 * get their seven-picture lists from a macro by stem, and the two pairs that share a scale share
 * one constant string.
 */
#include "testing/rating_fields.h"

#include <array>

namespace RatingFields {
namespace {

struct Field {
    const char* tag;
    const char* pictures;
};

// Joins string literals at compile time: stem "SILT" gives
// "BTM_NORMAL.jpg~BTM_SILT_VLITE.jpg~…~BTM_SILT_HEAVY.jpg", seven names with the shared normal
// picture as rating 0.
#define AMOUNT_PICTURES(stem)                                                                                          \
    "BTM_NORMAL.jpg~BTM_" stem "_VLITE.jpg~BTM_" stem "_LIGHT.jpg~BTM_" stem "_LTMOD.jpg~BTM_" stem                    \
    "_MODER.jpg~BTM_" stem "_MDHVY.jpg~BTM_" stem "_HEAVY.jpg"

constexpr const char* kMats = "none_0.jpg~mat_1.jpg~mat_2.jpg~mat_3.jpg~mat_4.jpg~mat_5.jpg~mat_6.jpg";
constexpr const char* kWater =
    "BTM_NORMAL.JPG~BTM_WATER_.1.JPG~BTM_WATER_.5.JPG~BTM_WATER_1.JPG~BTM_WATER_2.JPG~BTM_WATER_5.JPG~BTM_WATER_10.JPG";

// Entry order is button order, so tag(4) is "DEBRIS" and tag(8) is "H2O FREE".
constexpr std::array<Field, kCount> kFields{{
    {"WHITE METAL", AMOUNT_PICTURES("WHITE_METAL")},
    {"BABBITT", AMOUNT_PICTURES("BABBITT")},
    {"PRECIPITATE", AMOUNT_PICTURES("PRECIP")},
    {"SILT", AMOUNT_PICTURES("SILT")},
    {"DEBRIS", kMats},
    {"DIRT", kMats},
    {"APPEARANCE", "BTM_NORMAL.JPG~BTM_APPEAR_LAYRD.JPG~BTM_APPEAR_MILKY.JPG~BTM_APPEAR_HAZY.JPG~BTM_APPEAR_GLYCOL.JPG"},
    {"ODOR", "BTM_NORMAL.JPG~BTM_ODOR_AMMON.JPG~BTM_ODOR_BURNT.JPG~BTM_ODOR_FREON.JPG~BTM_ODOR_SOLVT.JPG~BTM_ODOR_OTHER.JPG"},
    {"H2O FREE", kWater},
    {"H2O EMUL", kWater},
}};

#undef AMOUNT_PICTURES

} // namespace

QString tag(int index)
{
    // Out-of-range indices, negative ones included, give "".
    if (index < 0 || index >= kCount)
        return QString();
    return QString::fromLatin1(kFields[static_cast<std::size_t>(index)].tag);
}

QString pictureList(const QString& fieldName)
{
    // Only case is folded: "silt" finds SILT, but " SILT" with a blank finds nothing.
    const QString name = fieldName.toUpper();
    for (const Field& field : kFields) {
        if (name == QLatin1String(field.tag))
            return QString::fromLatin1(field.pictures);
    }
    return QString();
}

QStringList pictures(const QString& fieldName)
{
    // An unknown name gives "", which split turns into a list holding one empty string, not an
    // empty list.
    return pictureList(fieldName).split(QLatin1Char('~'));
}

} // namespace RatingFields
