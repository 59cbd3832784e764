#pragma once

// One client's connection: PRELOGIN, LOGIN7 checked against the file's
// station login, then SQL batches run on the client's own labsim Database.
//
// Two threads serve a logged-in client: a reader that only reads messages
// (so an ATTENTION is seen, and the running statement interrupted, while a
// statement runs) and the session's own thread that runs statements and
// writes every reply. The reader reads ahead at most one request (a client
// waits for each reply before its next request, so only a misbehaving client
// is held back), which bounds what a connection holds. The login itself is read and answered by the session's
// thread alone, which is where an encrypted transport may replace the plain
// one (ServeOptions::encryption). A transport's read() and write() are then
// called from the two threads at once.

#include "core/engine.h"
#include "tds/message_channel.h"
#include "tds/serve_options.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace labsim::tds {

class ReplyWriter;

// Counts over all connections of one server, for the fault knobs.
struct ServerCounters {
    std::atomic<long long> connects{0};
    std::atomic<long long> statements{0};
};

// What the server running a session decides about its client's login; each
// may be empty. Called on the session's thread, never under its lock.
struct LoginHooks {
    // How long the login waits before its password is checked.
    std::function<std::chrono::milliseconds()> waitBeforeCheck;
    // The login's name and password were refused, or accepted.
    std::function<void()> refused;
    std::function<void()> accepted;
};

class Session {
public:
    Session(std::unique_ptr<ByteTransport> transport, const ServeOptions& options, ServerCounters& counters,
            std::uint16_t spid, LoginHooks hooks = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Serves the client until it leaves, breaks the protocol, or stop().
    // Never throws.
    void run();

    // From another thread: closes the connection and interrupts a running
    // statement; run() then returns soon.
    void stop();

    // From another thread: a request of the client's is being answered, or
    // waits to be: its statement runs, or its reply is being made or sent.
    bool answering();

    // What the reader hands the session.
    struct Inbound {
        MessageChannel::Outcome outcome = MessageChannel::Outcome::Closed;
        PacketEvent event;
    };

private:
    bool logIn();
    bool answerLogin(const Bytes& payload);
    void serveBatches();
    void answerRequests();
    void readMessages();
    bool runBatch(const Bytes& payload);
    bool runRpc(const Bytes& payload);
    std::optional<Answer> runStatement(const std::function<Answer()>& run);
    bool endCancelled(ReplyWriter& reply);
    bool sendReply(const Bytes& tokens);
    bool sendError(const Diagnostic& record);
    bool sendDone(std::uint16_t status);
    bool waitUnlessAttention(long long ms);

    const ServeOptions& options_;
    ServerCounters& counters_;
    const std::uint16_t spid_;
    const LoginHooks hooks_;
    MessageChannel channel_;
    std::unique_ptr<Database> database_;
    std::string databaseName_ = "lab";

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Inbound> inbox_;
    bool running_ = false;       // a statement is executing
    int attentions_ = 0;         // ATTENTIONs read and not yet answered
    int queuedRequests_ = 0;     // other messages read and not yet taken
    bool answeringRequest_ = false;  // one was taken and its reply is not yet sent
    bool ended_ = false;         // serveBatches() is done; the reader stops
    std::atomic<bool> stopping_{false};

    ByteTransport* live_ = nullptr;  // for stop(); guarded by mutex_

    // Statements a client prepared (sp_prepare), by handle: their
    // declarations and text.
    struct PreparedStatement {
        std::string declarations;
        std::string text;
    };
    std::map<std::int32_t, PreparedStatement> prepared_;
    std::int32_t nextHandle_ = 1;
};

} // namespace labsim::tds
