/*
 * Photographs a position's sample with both cameras and then has SampleImages convert and store
 * the two bitmaps with a provenance. The provenance is built from the current employee, the record
 * and the clock. The camera is put back on its starting selection before conversion. Conversion
 * runs even after a failed capture, but the capture's reason is the one kept in m_failure.
 */
#include "testing/sample_capture.h"

#include "common/camera.h"
#include "common/clock.h"
#include "common/settings.h"
#include "common/station_error.h"
#include "common/textrules.h"
#include "racks/rack_positions.h"
#include "work/attribution.h"
#include "shell/employee.h"
#include "shell/session_globals.h"
#include "testing/photograph_provenance.h"
#include "testing/sample_images.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCapture, "station.testing")

namespace {

QString photographPath(const QString& view, const QString& sample)
{
    return SampleImages::photographPath(Settings::current().imageShareFolder(), view, sample);
}

} // namespace

bool SampleCapture::take(Camera* camera, const RackPositions* position)
{
    // Cleared first, so an early return without a position leaves failure() empty.
    m_failure.clear();
    if (!position || !position->Rec)
        return false;
    // One name for the bitmaps, the converter and the stored photographs.
    const QString sample = SampleImages::safeSampleId(position->Sample_Desc);
    if (sample.isEmpty()) {
        m_failure = QStringLiteral("its identifier cannot name a file on the image share.");
        return false;
    }
    if (!camera) {
        m_failure = QStringLiteral("no camera is connected.");
        return false;
    }

    CaptureProvenance capture;
    // Assigns only the Attribution part of the capture; with no current employee, attributionOf
    // gets nullptr.
    static_cast<Attribution&>(capture) =
        attributionOf(g_Current_Employee.exists() ? g_Current_Employee.get().get() : nullptr, *position->Rec);
    capture.captured = Clock::current().now();

    bool result = true;
    const int start = camera->selectedCamera();
    try {
        // Pass 0 writes the current camera's view and switches; pass 1 writes the other. Starting
        // on camera 0: BOTTOM first, then camera 1 and COLOR. Any camera other than 1 is the
        // bottom view.
        for (int pass = 0; pass < 2; ++pass) {
            const int c = camera->selectedCamera();
            const QString path = photographPath(c == 1 ? QStringLiteral("COLOR") : QStringLiteral("BOTTOM"), sample);
            camera->writeStill(SampleImages::bitmapPath(path));
            // Without the other camera the second still would be this
            // view again, under its own name.
            const int other = c == 1 ? 0 : 1;
            // A return of 0 from selectCamera is taken as failure and ends the capture before the
            // second still.
            if (pass == 0 && camera->selectCamera(other) == 0)
                throw StationError(QStringLiteral("camera %1 (the %2 view) could not be selected.")
                                       .arg(other)
                                       .arg(other == 1 ? QStringLiteral("colour") : QStringLiteral("bottom")));
        }
    } catch (const std::exception& failure) {
        qCWarning(lcCapture).noquote() << "the capture failed:" << failure.what();
        m_failure = QString::fromUtf8(failure.what());
        result = false;
    }
    // Runs after a failure too, so the camera always ends on the view it started from.
    if (camera->selectedCamera() != start)
        camera->selectCamera(start);

    // The converter turns each bitmap into the stored JPEG; the photographs
    // count as taken only once both are there.
    const StationSettings& settings = Settings::current();
    // Called even when the capture failed. Its reason replaces m_failure only when the capture
    // succeeded.
    const QString stored = SampleImages::storePhotographs(settings.imageShareFolder(), settings.converterProgram(), sample, &capture);
    if (result && !stored.isEmpty()) {
        m_failure = stored;
        result = false;
    }
    return result;
}
