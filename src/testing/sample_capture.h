#pragma once

#include <QString>

class Camera;
class RackPositions;

// Photographs the sample of a rack position: the bottom and the colour view,
// one with each camera, written as bitmaps on the image share, turned into
// the stored JPEGs by the converter, each with its provenance (who took it,
// at which station, of which sample and when). The testing screen owns one
// and shows what it stored.
class SampleCapture {
public:
    // Takes and stores both photographs of `position`'s sample with
    // `camera` (nullptr: no camera is connected), and leaves the camera on
    // the view it was on. True only once both photographs are stored;
    // otherwise failure() says why, as the technician is told. Without a
    // position (no sample open) nothing is taken and nothing is said.
    bool take(Camera* camera, const RackPositions* position);

    // Why the last take() stored no photographs ("" when it did, or when
    // there was nothing to say).
    const QString& failure() const { return m_failure; }

private:
    QString m_failure;
};
