#include "testing/sample_images.h"

#include "common/textrules.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSampleImages, "station.images")

namespace SampleImages {

QString safeSampleId(const QString& sampleId)
{
    const QString id = TextRules::trimBlanks(sampleId);
    bool refused = id.isEmpty() || id.contains(QLatin1String(".."));
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            refused = true;
    }
    if (refused) {
        qCCritical(lcSampleImages).noquote() << "sample identifier" << QStringLiteral("\"%1\"").arg(sampleId)
                                             << "cannot name a photograph; no picture is taken or shown for it";
        return QString();
    }
    return id;
}

QString prefix(const QString& view)
{
    if (view == QLatin1String("COLOR"))
        return QStringLiteral("CLR_");
    if (view == QLatin1String("BOTTOM"))
        return QStringLiteral("BTM_");
    return QString();
}

QString photographPath(const QString& shareFolder, const QString& view, const QString& sampleId)
{
    const QString p = prefix(view);
    if (p.isEmpty())
        return QString();
    const QString id = safeSampleId(sampleId);
    if (id.isEmpty())
        return QString();
    return shareFolder + p + id + QStringLiteral("_01.jpg");
}

QString bitmapPath(const QString& photographPath)
{
    if (!photographPath.endsWith(QLatin1String(".jpg")))
        return QString();
    return photographPath.chopped(4) + QStringLiteral(".bmp");
}

QStringList converterArguments(const QString& shareFolder, const QString& view, const QString& sampleId)
{
    const QString photograph = photographPath(shareFolder, view, sampleId);
    if (photograph.isEmpty())
        return {};
    return {bitmapPath(photograph), QStringLiteral("-j"), QStringLiteral("--o"), photograph};
}

} // namespace SampleImages
