#pragma once

// One reply message written out while it is made. A long result's rows
// reach it from the core as the statement reads them (it is the core's
// ResultStream); it sends whole packets once it holds more than a few of
// them, so a connection holds about that much of an answer however long the
// answer is, and a client that does not take the bytes holds the statement
// at its next row (the write waits, up to the server's send time-out).

#include "core/engine.h"
#include "tds/column_types.h"
#include "tds/message_channel.h"

#include <optional>
#include <vector>

namespace labsim::tds {

class ReplyWriter final : public ResultStream {
public:
    explicit ReplyWriter(MessageChannel& channel) : channel_(channel) {}

    // Where the reply's tokens are put.
    ByteWriter& out() { return out_; }

    std::optional<Diagnostic> begin(const ResultSet& firstRows) override;
    std::optional<Diagnostic> row(const std::vector<Cell>& row) override;

    // Some of the reply is on its way already.
    bool started() const { return part_.started; }
    // The client stopped taking the reply.
    bool broken() const { return broken_; }

    // Sends the rest, closing the message; false when the client is gone.
    bool finish();

private:
    void sendHeld();
    std::optional<Diagnostic> gone() const;

    MessageChannel& channel_;
    ByteWriter out_;
    MessageChannel::Part part_;
    std::vector<WireColumn> columns_;
    bool broken_ = false;
};

} // namespace labsim::tds
