/*
 * Builds a sample's photograph and bitmap names on the image share from an identifier checked for
 * file-name use. It stores photographs by running the converter once per view inside
 * InterfaceWait::run. For each view, the earlier photograph is kept aside first, then the launcher
 * runs, and conversionFailure judges the result by comparing the photograph's modification time
 * with the one read before. After a failure the kept copy is dropped if nothing replaced it.
 * Provenance entries then follow the kept copy and record the new photograph.
 */
#include "testing/sample_images.h"

#include "common/interface_wait.h"
#include "common/launcher.h"
#include "common/station_error.h"
#include "common/textrules.h"
#include "testing/kept_photographs.h"
#include "testing/photograph_provenance.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSampleImages, "station.images")

namespace SampleImages {

QString safeSampleId(const QString& sampleId)
{
    const QString id = TextRules::trimBlanks(sampleId);
    // ".." anywhere is refused, so "A..B" fails as well as "../x".
    bool refused = id.isEmpty() || id.contains(QLatin1String(".."));
    for (const QChar c : id) {
        // Control characters below 0x20 and DEL are refused along with path separators and the
        // drive colon.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            refused = true;
    }
    if (refused) {
        // The untrimmed identifier is logged, so surrounding blanks show.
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
    // The folder is joined as is and must end in a separator: "S/", "COLOR", "04100022" give
    // "S/CLR_04100022_01.jpg".
    return shareFolder + p + id + QStringLiteral("_01.jpg");
}

QString bitmapPath(const QString& photographPath)
{
    // The match is case-sensitive; ".JPG", or an empty path from a refused name, gives "".
    if (!photographPath.endsWith(QLatin1String(".jpg")))
        return QString();
    return photographPath.chopped(4) + QStringLiteral(".bmp");
}

QStringList converterArguments(const QString& shareFolder, const QString& view, const QString& sampleId)
{
    const QString photograph = photographPath(shareFolder, view, sampleId);
    if (photograph.isEmpty())
        return {};
    // storePhotographs reads the bitmap as the first argument and the photograph as the last, so
    // this order must hold.
    return {bitmapPath(photograph), QStringLiteral("-j"), QStringLiteral("--o"), photograph};
}

namespace {
// Why a conversion did not leave a new photograph, or "" when it did.
// `before`: when the photograph under that name was written before the
// conversion (invalid when there was none).
QString conversionFailure(const QString& converter, const Launcher::Outcome& outcome, const QString& photograph,
                          const QDateTime& before)
{
    const QString name = QFileInfo(photograph).fileName();
    using End = Launcher::Outcome::End;
    // Only a normal exit goes on to the exit-code and file checks.
    switch (outcome.end) {
    case End::NotStarted:
        return QStringLiteral("the image converter %1 could not be started.").arg(converter);
    case End::TimedOut:
        return QStringLiteral("the image converter %1 did not finish %2 within %3 s.")
            .arg(converter, name)
            .arg(kConversionWaitMs / 1000);
    case End::Crashed:
        return QStringLiteral("the image converter %1 stopped before it stored %2.").arg(converter, name);
    case End::Exited:
        break;
    }
    if (outcome.exitCode != 0) {
        // Uses the last line of the error output after splitting at newlines; with no output, the
        // exit code is named instead.
        const QString why = outcome.errorOutput.isEmpty() ? QStringLiteral("exit code %1").arg(outcome.exitCode)
                                                          : outcome.errorOutput.split(QLatin1Char('\n')).constLast();
        return QStringLiteral("the image converter %1 could not store %2: %3").arg(converter, name, why);
    }
    const QFileInfo after(photograph);
    // With no earlier photograph, `before` is invalid and the file's existence alone suffices;
    // otherwise an unchanged modification time counts as no new photograph.
    if (!after.exists() || (before.isValid() && after.lastModified() == before))
        return QStringLiteral("the image converter %1 left no new photograph %2.").arg(converter, name);
    return QString();
}
} // namespace

QString storePhotographs(const QString& shareFolder, const QString& converter, const QString& sampleId,
                         const CaptureProvenance* capture)
{
    QString failure;
    InterfaceWait::run(
        [&] {
            // Bottom first, then colour; the second view runs even when the first failed.
            for (const char* view : {"BOTTOM", "COLOR"}) {
                const QStringList arguments = converterArguments(shareFolder, QLatin1String(view), sampleId);
                // A refused identifier or view skips the view without a reason, adding nothing to
                // the result.
                if (arguments.isEmpty())
                    continue;
                const QString& photograph = arguments.constLast();
                // Read before keepEarlier moves anything, so this is the earlier photograph's
                // time, or invalid when there was none.
                const QDateTime before = QFileInfo(photograph).lastModified();
                // The bitmap's hash is taken before the converter runs, and only when a provenance
                // is to be kept.
                const QString bitmapSha256 = capture ? PhotographProvenance::sha256(arguments.constFirst()) : QString();
                QString kept;
                QString why;
                try {
                    // If keepEarlier throws, the converter is not run for this view.
                    kept = KeptPhotographs::keepEarlier(photograph);
                } catch (const StationError& error) {
                    // Not converted: the earlier photograph stays the one
                    // under the name.
                    why = error.message();
                }
                if (why.isEmpty()) {
                    const Launcher::Outcome outcome =
                        Launcher::current().run(converter, arguments, Launcher::Window::Minimized, kConversionWaitMs);
                    why = conversionFailure(converter, outcome, photograph, before);
                    if (!why.isEmpty())
                        KeptPhotographs::dropKeptIfUnreplaced(kept, photograph, before);
                    // The earlier photograph is now the kept copy: its
                    // entry follows it there.
                    if (!kept.isEmpty() && QFileInfo::exists(kept))
                        PhotographProvenance::followKept(photograph, kept);
                    if (why.isEmpty() && capture)
                        PhotographProvenance::keep(*capture, QLatin1String(view), photograph, bitmapSha256, kept);
                }
                if (!why.isEmpty()) {
                    qCWarning(lcSampleImages).noquote() << why;
                    // Only the first reason is returned; later ones are only logged.
                    if (failure.isEmpty())
                        failure = why;
                }
            }
        },
        QStringLiteral("Storing the photographs"));
    return failure;
}

} // namespace SampleImages
