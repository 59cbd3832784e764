/*
 * Accumulates a reply's tokens in out_ and streams them in whole packets once about kHeldBytes are
 * held. finish() closes the message: as one ordinary send if nothing has gone out yet, or as the
 * last part otherwise. After a failed write broken_ stays set, later output is discarded, and each
 * call reports gone().
 */
#include "tds/reply_writer.h"

#include "tds/answer_tokens.h"
#include "tds/packet.h"

namespace labsim::tds {

namespace {

// What a reply holds before its whole packets are sent.
constexpr std::size_t kHeldBytes = 32 * 1024;

} // namespace

std::optional<Diagnostic> ReplyWriter::gone() const
{
    if (!broken_)
        return std::nullopt;
    return Diagnostic{"08S01", 0, "labsim: the client stopped taking the answer."};
}

void ReplyWriter::sendHeld()
{
    // Once the client is gone, held output is thrown away so it does not pile up while the
    // statement runs on.
    if (broken_) {
        out_ = ByteWriter{};
        return;
    }
    if (out_.size() < kHeldBytes)
        return;
    if (!channel_.sendPart(packet_type::Reply, out_, false, &part_)) {
        broken_ = true;
        out_ = ByteWriter{};
    }
}

std::optional<Diagnostic> ReplyWriter::begin(const ResultSet& firstRows)
{
    columns_ = streamedColumns(firstRows);
    putColumnMetadata(out_, columns_);
    for (const auto& row : firstRows.rows) {
        // sendHeld is passed into putRow and is also called after each row.
        putRow(out_, columns_, row, [this] { sendHeld(); });
        sendHeld();
    }
    return gone();
}

std::optional<Diagnostic> ReplyWriter::row(const std::vector<Cell>& row)
{
    // A row that does not fit the columns is refused before any of it is written.
    if (auto refusal = misfit(columns_, row))
        return refusal;
    putRow(out_, columns_, row, [this] { sendHeld(); });
    sendHeld();
    return gone();
}

bool ReplyWriter::finish()
{
    if (broken_)
        return false;
    // With nothing sent yet, the whole reply goes out as one message numbered from packet 1;
    // otherwise it continues the part sequence.
    if (!part_.started)
        return channel_.send(packet_type::Reply, out_.bytes());
    return channel_.sendPart(packet_type::Reply, out_, true, &part_);
}

} // namespace labsim::tds
