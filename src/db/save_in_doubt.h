#pragma once

#include "common/station_error.h"

// A save of a sample's results whose statement may have reached the server
// but whose answer never came back: stored or not, nobody knows. The caller
// keeps what it sent and sends it again with the next save.
class SaveInDoubt : public StationError {
public:
    enum class Why {
        LinkBroke,      // the link failed after the statement went out
        NoAnswerInTime, // the server did not answer within the time-out
        GivenUp,        // the technician stopped waiting once it may have gone out
    };
    SaveInDoubt(const QString& message, Why why) : StationError(message), m_why(why) {}
    Why why() const noexcept { return m_why; }

private:
    Why m_why;
};
