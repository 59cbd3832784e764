#pragma once

#include <QString>
#include <QStringList>

struct CaptureProvenance;

// The names of a sample's photographs on the image share and the converter
// command that turns a captured bitmap into the stored JPEG.
//
//   view "COLOR"  -> share + "CLR_" + sample + "_01.jpg"   (bitmap "_01.bmp")
//   view "BOTTOM" -> share + "BTM_" + sample + "_01.jpg"
//
// A sample identifier comes from the database; it only ever becomes part of
// a file name, so one holding a path separator, a drive colon, ".." or a
// control character is refused (no name at all) and never reaches the file
// system.
namespace SampleImages {

// The identifier without its surrounding blanks, or "" when it is refused
// (empty, or unsafe as above). A refusal is logged.
QString safeSampleId(const QString& sampleId);

// "CLR_" for "COLOR", "BTM_" for "BOTTOM", "" for any other view.
QString prefix(const QString& view);

// The stored photograph's path in `shareFolder` (ending in a separator);
// "" for another view or a refused identifier.
QString photographPath(const QString& shareFolder, const QString& view, const QString& sampleId);

// The bitmap the camera writes for a photograph path (".jpg" -> ".bmp").
QString bitmapPath(const QString& photographPath);

// The converter's argument list for one view's photograph: bitmap, "-j",
// "--o", JPEG. Empty for another view or a refused identifier.
QStringList converterArguments(const QString& shareFolder, const QString& view, const QString& sampleId);

// How long one conversion may take before it is given up.
constexpr int kConversionWaitMs = 30000;

// Runs `converter` on the bottom and then the colour bitmap of a sample and
// waits for each to end (bounded; the screens keep painting, touches are
// dropped). Both run even when the first fails. Returns "" when both stored
// their photograph, otherwise why the first one did not, as the technician
// is told ("the image converter ... could not be started.").
// An earlier photograph under a name is kept beside it before the converter
// replaces it (testing/kept_photographs.h). With `capture`, each new
// photograph gets its provenance (testing/photograph_provenance.h).
QString storePhotographs(const QString& shareFolder, const QString& converter, const QString& sampleId,
                         const CaptureProvenance* capture = nullptr);

} // namespace SampleImages
