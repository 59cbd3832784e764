#include "tds/session.h"

#include "core/statement.h"
#include "tds/answer_tokens.h"
#include "tds/login7.h"
#include "tds/prelogin.h"
#include "tds/reply_writer.h"
#include "tds/rpc_request.h"
#include "tds/session_settings.h"
#include "tds/text_encoding.h"
#include "tds/tokens.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace labsim::tds {

namespace {

using Clock = std::chrono::steady_clock;

// LOGIN7 states its texts' offsets in 16 bits; with its authentication data
// a login fits well within this.
constexpr std::size_t kMaxLoginMessageBytes = 128 * 1024;

void wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// The replies are written as protocol 7.2 and later read them.
bool supportedVersion(std::uint32_t version)
{
    return version == kTds72 || version == kTds73 || version == 0x730A0003 || version == kTds74
        || (version >> 24) > 0x74;
}

using Inbound = Session::Inbound;

// The engine stops a statement at the time limit with the ODBC driver's
// "Query timeout expired", a client's own record. Over the wire the limit is
// the server's: the client gets the server's error for a query it cancelled
// by its own limit. (A statement the client cancelled, or left, is not
// answered, so a time-out here is always the limit's.)
void stoppedAtTimeLimit(Answer* answer, std::chrono::milliseconds limit)
{
    for (Diagnostic& d : answer->diagnostics) {
        if (d.sqlState == "HYT00")
            d = Diagnostic{"42000", 8649,
                           "The query has been canceled because it ran or waited longer than the server's limit of "
                               + std::to_string(limit.count()) + " ms."};
    }
}

bool isAttention(const Inbound& in)
{
    return in.outcome == MessageChannel::Outcome::Event && in.event.kind == PacketEvent::Kind::Message
        && in.event.type == packet_type::Attention;
}

// Anything read that the session answers in turn (a message over the limit
// included); not a close, not a broken stream, not an ATTENTION.
bool isRequest(const Inbound& in)
{
    return in.outcome == MessageChannel::Outcome::Event && in.event.kind != PacketEvent::Kind::Malformed
        && !isAttention(in);
}

} // namespace

Session::Session(std::unique_ptr<ByteTransport> transport, const ServeOptions& options, ServerCounters& counters,
                 std::uint16_t spid, LoginHooks hooks)
    : options_(options),
      counters_(counters),
      spid_(spid),
      hooks_(std::move(hooks)),
      // Until the login has passed a client sends a few small messages only.
      channel_(std::move(transport), std::min(options.maxMessageBytes, kMaxLoginMessageBytes))
{
    live_ = &channel_.transport();
}

Session::~Session() = default;

void Session::stop()
{
    stopping_ = true;
    std::lock_guard lock(mutex_);
    if (live_)
        live_->shutdown();
    if (running_ && database_)
        database_->interrupt();
    changed_.notify_all();
}

bool Session::answering()
{
    std::lock_guard lock(mutex_);
    return running_ || answeringRequest_ || queuedRequests_ > 0;
}

void Session::run()
{
    try {
        if (logIn())
            serveBatches();
    } catch (const std::exception&) {
        // Out of memory or the like: this client is closed, the server goes on.
    }
    // Closed here, not when the server reaps the thread: the client learns
    // at once.
    std::unique_ptr<ByteTransport> transport;
    {
        std::lock_guard lock(mutex_);
        live_ = nullptr;
        transport = channel_.takeTransport();
    }
    if (transport)
        transport->shutdown();
    transport.reset();
}

bool Session::sendReply(const Bytes& tokens)
{
    return channel_.send(packet_type::Reply, tokens);
}

bool Session::sendDone(std::uint16_t status)
{
    ByteWriter out;
    putDone(out, token::Done, status, 0);
    return sendReply(out.bytes());
}

bool Session::sendError(const Diagnostic& record)
{
    ByteWriter out;
    putMessage(out, serverMessage(record), options_.serverName);
    putDone(out, token::Done, done_status::Error, 0);
    return sendReply(out.bytes());
}

namespace {

// A client turned away over encryption is a set-up matter on its side (its
// FreeTDS configuration, its trusted certificate): the server's output says
// why, since the client only learns that the connection failed.
void refuseEncryption(std::uint16_t spid, const std::string& why)
{
    // One write per line, so lines of sessions on other threads do not mix.
    std::cerr << ("labsim serve: connection " + std::to_string(spid) + " refused: " + why + "\n") << std::flush;
}

} // namespace

bool Session::logIn()
{
    const Clock::time_point deadline = Clock::now() + options_.loginTimeout;
    bool preLoginSeen = false;
    bool encrypted = false;
    // A server that requires encryption of a client that cannot encrypt
    // takes the login over TLS only: a client that skipped PRELOGIN counts
    // as one that cannot.
    const bool encryptionRequired = options_.encryption.answer
        && options_.encryption.answer(encryption::NotSupported) == encryption::Required;
    while (!stopping_) {
        PacketEvent event;
        if (channel_.read(&event, deadline) != MessageChannel::Outcome::Event)
            return false;
        if (event.kind != PacketEvent::Kind::Message)
            return false;
        if (event.type == packet_type::Login7) {
            if (encryptionRequired && !encrypted) {
                refuseEncryption(spid_, "the client sent its login unencrypted and this server requires encryption");
                return false;
            }
            return answerLogin(event.payload);
        }
        if (event.type != packet_type::PreLogin || preLoginSeen)
            return false;
        preLoginSeen = true;
        std::string problem;
        const std::optional<PreLoginRequest> request = parsePreLogin(event.payload, &problem);
        if (!request)
            return false;
        const std::uint8_t answer = options_.encryption.answer ? options_.encryption.answer(request->encryption)
                                                               : encryption::NotSupported;
        if (!sendReply(preLoginReply(answer)))
            return false;
        if (answer == encryption::Required && request->encryption == encryption::NotSupported) {
            refuseEncryption(spid_, "the client does not encrypt and this server requires encryption");
            return false;
        }
        if (answer != encryption::NotSupported && options_.encryption.start) {
            if (channel_.holdsInput())
                return false;  // the client sent more before the handshake
            std::unique_ptr<ByteTransport> plain;
            {
                std::lock_guard lock(mutex_);
                plain = channel_.takeTransport();
                live_ = nullptr;
            }
            std::unique_ptr<ByteTransport> secure
                = options_.encryption.start(std::move(plain), answer, request->version, deadline, &problem);
            if (!secure) {
                refuseEncryption(spid_, problem);
                return false;
            }
            std::lock_guard lock(mutex_);
            channel_.setTransport(std::move(secure));
            live_ = &channel_.transport();
            encrypted = true;
            if (stopping_)
                live_->shutdown();
        }
    }
    return false;
}

bool Session::answerLogin(const Bytes& payload)
{
    std::string problem;
    std::optional<Login7> login = parseLogin7(payload, &problem);
    if (!login)
        return false;
    if (!supportedVersion(login->tdsVersion)) {
        wipe(login->password);
        sendError(Diagnostic{"08001", 50001, "labsim answers protocol versions 7.2 and later only."});
        return false;
    }
    const long long number = ++counters_.connects;
    if (options_.faults.connectDelayMs > 0)
        waitUnlessAttention(options_.faults.connectDelayMs);
    if (stopping_ || options_.faults.connectFails(number)) {
        wipe(login->password);
        return false;
    }

    if (!login->database.empty()) {
        if (!detail::isKnownDatabase(login->database)) {
            wipe(login->password);
            ByteWriter out;
            putMessage(out,
                       ServerMessage{4060, 1, 11,
                                     "Cannot open database \"" + login->database
                                         + "\" requested by the login. The login failed.",
                                     "", 1},
                       options_.serverName);
            putMessage(out, serverMessage(Diagnostic{"28000", 18456,
                                                     "Login failed for user '" + login->userName + "'."}),
                       options_.serverName);
            putDone(out, token::Done, done_status::Error, 0);
            sendReply(out.bytes());
            return false;
        }
        databaseName_ = detail::toLower(login->database);
    }

    // Refused logins from the client's address slow the next ones.
    if (hooks_.waitBeforeCheck) {
        const std::chrono::milliseconds wait = hooks_.waitBeforeCheck();
        if (wait.count() > 0)
            waitUnlessAttention(wait.count());
        if (stopping_) {
            wipe(login->password);
            return false;
        }
    }
    std::string error;
    std::optional<Diagnostic> refusal;
    std::unique_ptr<Database> database =
        Database::openAsStation(options_.databasePath, login->userName, login->password, &error, &refusal);
    wipe(login->password);
    if (database && hooks_.accepted)
        hooks_.accepted();
    else if (!database && refusal && refusal->nativeError == 18456 && hooks_.refused)
        hooks_.refused();
    if (!database) {
        sendError(refusal ? *refusal
                          : Diagnostic{"08001", 50001, "labsim: the database file cannot be opened: " + error});
        return false;
    }
    database->setStatementTimeoutMs(options_.statementTimeout.count());
    {
        std::lock_guard lock(mutex_);
        database_ = std::move(database);
    }

    const std::size_t asked = login->packetSize == 0 ? kDefaultPacketSize : login->packetSize;
    const std::size_t packetSize = std::clamp(asked, kMinPacketSize, kMaxPacketSize);
    const std::uint32_t version = std::min(login->tdsVersion, kTds74);

    ByteWriter out;
    putEnvChange(out, env_type::Database, databaseName_, "master");
    putMessage(out, ServerMessage{5701, 2, 0, "Changed database context to '" + databaseName_ + "'.", "", 1},
               options_.serverName);
    putCollationChange(out);
    putEnvChange(out, env_type::Language, "us_english", "");
    putMessage(out, ServerMessage{5703, 1, 0, "Changed language setting to us_english.", "", 1},
               options_.serverName);
    putLoginAck(out, version, "labsim");
    putEnvChange(out, env_type::PacketSize, std::to_string(packetSize), std::to_string(kDefaultPacketSize));
    putDone(out, token::Done, done_status::Final, 0);
    channel_.setChannelNumber(spid_);
    if (!sendReply(out.bytes()))
        return false;
    channel_.setPacketSize(packetSize);
    channel_.setMessageLimit(options_.maxMessageBytes);
    return true;
}

void Session::readMessages()
{
    while (true) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return queuedRequests_ == 0 || ended_; });
            if (ended_)
                return;
        }
        // While a cancelled statement still runs, the interrupt is repeated
        // now and then: one that came just before the statement started
        // running has no effect.
        bool cancelling = false;
        {
            std::lock_guard lock(mutex_);
            cancelling = attentions_ > 0 && running_;
        }
        Inbound in;
        try {
            in.outcome = channel_.read(&in.event, cancelling ? Clock::now() + std::chrono::milliseconds(50)
                                                             : Clock::time_point::max());
        } catch (const std::exception&) {
            in = Inbound{};  // out of memory: handled as the client's close
        }
        if (in.outcome == MessageChannel::Outcome::TimedOut) {
            std::lock_guard lock(mutex_);
            if (attentions_ > 0 && running_)
                database_->interrupt();
            continue;
        }
        const bool last = in.outcome != MessageChannel::Outcome::Event
            || in.event.kind == PacketEvent::Kind::Malformed;
        std::lock_guard lock(mutex_);
        if (isAttention(in)) {
            ++attentions_;
            if (running_)
                database_->interrupt();
        } else if (isRequest(in)) {
            ++queuedRequests_;
        }
        if (last && running_)
            database_->interrupt();  // nobody is left to read the answer
        inbox_.push_back(std::move(in));
        changed_.notify_all();
        if (last)
            return;
    }
}

void Session::serveBatches()
{
    std::thread reader([this] { readMessages(); });
    try {
        answerRequests();
    } catch (const std::exception&) {
        // Out of memory or the like: this client is closed, the server goes on.
    }
    {
        // Wakes the reader; the connection itself is closed by run().
        std::lock_guard lock(mutex_);
        ended_ = true;
        if (live_)
            live_->shutdown();
        changed_.notify_all();
    }
    reader.join();
}

void Session::answerRequests()
{
    while (true) {
        Inbound in;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !inbox_.empty(); });
            in = std::move(inbox_.front());
            inbox_.pop_front();
            if (isRequest(in)) {
                --queuedRequests_;
                answeringRequest_ = true;
            }
            changed_.notify_all();
        }
        if (in.outcome != MessageChannel::Outcome::Event || in.event.kind == PacketEvent::Kind::Malformed)
            break;
        bool keep = true;
        if (in.event.kind == PacketEvent::Kind::TooLarge) {
            keep = sendError(detail::tooComplex());
        } else if (in.event.kind == PacketEvent::Kind::Withdrawn) {
            keep = sendDone(done_status::Final);
        } else if (isAttention(in)) {
            {
                std::lock_guard lock(mutex_);
                --attentions_;
            }
            // The acknowledgement in a message of its own: a client takes
            // the message after its ATTENTION as the end of the cancelled
            // answer and looks for the acknowledgement in the next one.
            keep = sendDone(done_status::Attention);
        } else if (in.event.type == packet_type::SqlBatch) {
            keep = runBatch(in.event.payload);
        } else if (in.event.type == packet_type::Rpc) {
            keep = runRpc(in.event.payload);
        } else if (in.event.type == packet_type::TransactionManager) {
            keep = sendError(Diagnostic{"42000", 50001, "labsim: transaction requests are not answered; each "
                                                        "statement of the station is a transaction of its own."});
        } else {
            keep = false;  // a message no logged-in client sends
        }
        {
            std::lock_guard lock(mutex_);
            answeringRequest_ = false;
        }
        if (!keep)
            break;
    }
}

bool Session::waitUnlessAttention(long long ms)
{
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return attentions_ > 0 || stopping_; });
}

bool Session::runBatch(const Bytes& payload)
{
    // ALL_HEADERS: its whole length first, then the statement in UTF-16LE.
    ByteReader reader(payload);
    const std::uint32_t headers = reader.u32();
    if (reader.failed() || headers < 4 || headers > payload.size())
        return false;
    const std::string text = utf16ToUtf8(payload.data() + headers, payload.size() - headers);
    // A client library's session options after its login, asking for what
    // labsim does anyway: done, without a statement.
    if (onlyHarmlessSettings(text))
        return sendDone(done_status::Final);

    const FaultKnobs& faults = options_.faults;
    switch (faults.statementFault(++counters_.statements)) {
    case FaultKnobs::StatementFault::LoseConnection:
        return false;  // closed unanswered
    case FaultKnobs::StatementFault::FailQuietly:
        return sendDone(done_status::Error);
    case FaultKnobs::StatementFault::None:
        break;
    }
    if (faults.statementDelayMs > 0)
        waitUnlessAttention(faults.statementDelayMs);

    ReplyWriter reply(channel_);
    // Cutting an answer after some rows on purpose needs it whole.
    ResultStream* stream = faults.dropAfterRows >= 0 ? nullptr : &reply;
    std::optional<Answer> answer = runStatement([&] { return database_->execute(text, {}, stream); });
    if (!answer)
        return endCancelled(reply);

    if (faults.dropAfterRows >= 0) {
        ByteWriter out;
        // Cut the answer after that many rows of a result, then drop.
        const auto limit = static_cast<std::size_t>(faults.dropAfterRows);
        for (const ResultSet& result : answer->results) {
            if (result.rows.size() <= limit)
                continue;
            ResultSet cut{result.columns, {result.rows.begin(), result.rows.begin() + static_cast<std::ptrdiff_t>(limit)}};
            Answer partial;
            partial.results.push_back(std::move(cut));
            putAnswer(out, partial, std::nullopt, options_.serverName);
            // Everything but the closing DONE (13 bytes).
            Bytes bytes = out.take();
            bytes.resize(bytes.size() - 13);
            channel_.send(packet_type::Reply, bytes);
            return false;
        }
    }
    stoppedAtTimeLimit(&*answer, options_.statementTimeout);
    putAnswer(reply.out(), *answer, calledProcedure(text), options_.serverName);
    return reply.finish();
}

std::optional<Answer> Session::runStatement(const std::function<Answer()>& run)
{
    std::unique_lock lock(mutex_);
    if (attentions_ > 0 || stopping_)
        return std::nullopt;
    running_ = true;
    lock.unlock();
    Answer answer = run();
    lock.lock();
    running_ = false;
    // A cancelled statement's answer is not sent: the ATTENTION waiting in
    // the inbox is answered with DONE / ATTN instead.
    if (attentions_ > 0)
        return std::nullopt;
    return answer;
}

bool Session::endCancelled(ReplyWriter& reply)
{
    // A cancelled statement's answer ends at once (after what of it went
    // out already), and the ATTENTION waiting in the inbox is answered after
    // it.
    putDone(reply.out(), token::Done, done_status::Final, 0);
    return reply.finish();
}

namespace {

// The server's own procedure a name calls ("sp_executesql",
// "sys.sp_executesql"), 0 for any other.
std::uint16_t systemProcedure(const RpcRequest& request)
{
    if (request.procedureId != 0)
        return request.procedureId;
    std::string name = detail::toLower(request.procedure);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(dot + 1);
    if (name == "sp_executesql")
        return procedure_id::ExecuteSql;
    if (name == "sp_prepare")
        return procedure_id::Prepare;
    if (name == "sp_execute")
        return procedure_id::Execute;
    if (name == "sp_prepexec")
        return procedure_id::PrepareExecute;
    if (name == "sp_unprepare")
        return procedure_id::Unprepare;
    return 0;
}

Answer failure(Diagnostic record)
{
    Answer answer;
    answer.failed = true;
    answer.diagnostics.push_back(std::move(record));
    return answer;
}

const std::string* textOf(const std::vector<RpcParameter>& parameters, std::size_t index)
{
    if (index >= parameters.size() || !parameters[index].value)
        return nullptr;
    return std::get_if<std::string>(&*parameters[index].value);
}

std::optional<std::int32_t> intOf(const std::vector<RpcParameter>& parameters, std::size_t index)
{
    if (index >= parameters.size() || !parameters[index].value)
        return std::nullopt;
    const auto* v = std::get_if<std::int64_t>(&*parameters[index].value);
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

// The values after `first` named by the statement's declarations: by their
// own name, or by position. A declared parameter without a value is the
// server's error 8178.
std::optional<Diagnostic> nameValues(const std::vector<RpcParameter>& given, std::size_t first,
                                     const std::string& declarations, const std::string& text,
                                     std::vector<Parameter>* values)
{
    const std::vector<std::string> declared = declaredNames(declarations);
    for (std::size_t i = first; i < given.size(); ++i) {
        const std::size_t position = i - first;
        std::string name = given[i].name;
        if (name.empty()) {
            if (position >= declared.size())
                return Diagnostic{"42000", 8144, "Procedure or function has too many arguments specified."};
            name = declared[position];
        }
        values->push_back(Parameter{name, given[i].value});
    }
    for (const std::string& name : declared) {
        bool supplied = false;
        for (const Parameter& p : *values)
            supplied = supplied || detail::equalsIgnoreCase(p.name, name);
        if (!supplied)
            return Diagnostic{"42000", 8178, "The parameterized query '(" + declarations.substr(0, 200) + ")"
                                                 + text.substr(0, 200) + "' expects the parameter '@" + name
                                                 + "', which was not supplied."};
    }
    return std::nullopt;
}

// The start of a RETURNVALUE token, up to the parameter's type.
void putReturnValueHead(ByteWriter& out, std::uint16_t ordinal, const std::string& name)
{
    out.u8(0xAC);
    out.u16(ordinal);
    putBVarChar(out, "@" + name);
    out.u8(0x01);  // an output parameter
    out.u32(0);    // user type
    out.u16(0);    // flags
}

// RETURNVALUE of an int output parameter (a prepared statement's handle).
void putHandle(ByteWriter& out, const std::string& name, std::int32_t handle)
{
    putReturnValueHead(out, 0, name);
    out.u8(0x26);  // INTN, 4 bytes
    out.u8(4);
    out.u8(4);
    out.i32(handle);
}

Diagnostic notDeclaredOutput(const std::string& name)
{
    return Diagnostic{"42000", 8162, "The formal parameter \"@" + name
                                         + "\" was not declared as an OUTPUT parameter, but the actual parameter "
                                           "passed in requested output."};
}

// The output parameters from `first` on, each given back in a RETURNVALUE
// with the value it came with: no statement labsim runs assigns a
// parameter. One that the declarations do not make OUTPUT is the server's
// error 8162, before anything runs.
std::optional<Diagnostic> returnOutputs(const std::vector<RpcParameter>& given, std::size_t first,
                                        const std::string& declarations, ByteWriter* out)
{
    const std::vector<std::string> names = declaredNames(declarations);
    const std::vector<std::string> outputs = declaredOutputNames(declarations);
    ByteWriter values;
    for (std::size_t i = first; i < given.size(); ++i) {
        if (!given[i].output)
            continue;
        const std::size_t position = i - first;
        const std::string name = !given[i].name.empty() ? given[i].name
            : position < names.size()                  ? names[position]
                                                       : std::string();
        const bool declaredOutput = std::any_of(outputs.begin(), outputs.end(),
                                                [&](const std::string& o) { return detail::equalsIgnoreCase(o, name); });
        if (!declaredOutput)
            return notDeclaredOutput(name);
        putReturnValueHead(values, static_cast<std::uint16_t>(i), name);
        values.append(given[i].typeAndValue);
    }
    out->append(values.bytes());
    return std::nullopt;
}

// A client may keep this many statements prepared on one connection.
constexpr std::size_t kMaxPrepared = 1000;

} // namespace

bool Session::runRpc(const Bytes& payload)
{
    ReplyWriter reply(channel_);
    Diagnostic problem;
    const std::optional<RpcRequest> request = parseRpc(payload, &problem);
    if (!request) {
        putAnswer(reply.out(), failure(problem), std::string(), options_.serverName, RequestForm::Rpc);
        return reply.finish();
    }
    const std::vector<RpcParameter>& given = request->parameters;
    const std::uint16_t system = systemProcedure(*request);
    std::string procedure = request->procedure;
    std::string declarations;
    std::string text;
    std::size_t firstValue = 0;
    std::optional<std::int32_t> handleOut;
    std::string handleName = "handle";
    std::optional<Answer> answer;

    switch (system) {
    case 0: {
        // The station's procedures have no OUTPUT parameters.
        const auto output = std::find_if(given.begin(), given.end(), [](const RpcParameter& p) { return p.output; });
        if (output != given.end()) {
            answer = failure(notDeclaredOutput(output->name));
            break;
        }
        std::vector<Parameter> arguments;
        for (const RpcParameter& p : given)
            arguments.push_back(Parameter{p.name, p.value});
        answer = runStatement([&] { return database_->callProcedure(request->procedure, arguments); });
        if (!answer)
            return endCancelled(reply);
        break;
    }
    case procedure_id::ExecuteSql:
        procedure = "sp_executesql";
        if (!textOf(given, 0)) {
            answer = failure(Diagnostic{"42000", 214, "Procedure expects parameter '@statement' of type "
                                                      "'ntext/nchar/nvarchar'."});
            break;
        }
        text = *textOf(given, 0);
        if (const std::string* d = textOf(given, 1))
            declarations = *d;
        firstValue = given.size() > 1 ? 2 : 1;
        break;
    case procedure_id::Prepare:
    case procedure_id::PrepareExecute:
        procedure = system == procedure_id::Prepare ? "sp_prepare" : "sp_prepexec";
        if (!textOf(given, 2)) {
            answer = failure(Diagnostic{"42000", 214, "Procedure expects parameter '@stmt' of type "
                                                      "'ntext/nchar/nvarchar'."});
            break;
        }
        if (prepared_.size() >= kMaxPrepared) {
            answer = failure(Diagnostic{"42000", 50001, "labsim: more than " + std::to_string(kMaxPrepared)
                                                            + " statements prepared on one connection."});
            break;
        }
        if (const std::string* d = textOf(given, 1))
            declarations = *d;
        text = *textOf(given, 2);
        if (!given[0].name.empty())
            handleName = given[0].name;
        handleOut = nextHandle_++;
        prepared_[*handleOut] = PreparedStatement{declarations, text};
        if (system == procedure_id::Prepare)
            answer = Answer{};
        firstValue = 3;
        break;
    case procedure_id::Execute:
    case procedure_id::Unprepare: {
        procedure = system == procedure_id::Execute ? "sp_execute" : "sp_unprepare";
        const std::optional<std::int32_t> handle = intOf(given, 0);
        const auto found = handle ? prepared_.find(*handle) : prepared_.end();
        if (found == prepared_.end()) {
            answer = failure(Diagnostic{"42000", 8179, "Could not find prepared statement with handle "
                                                           + (handle ? std::to_string(*handle) : "null") + "."});
            break;
        }
        if (system == procedure_id::Unprepare) {
            prepared_.erase(found);
            answer = Answer{};
            break;
        }
        declarations = found->second.declarations;
        text = found->second.text;
        firstValue = 1;
        break;
    }
    default:
        answer = failure(Diagnostic{"42000", 2812, "Could not find stored procedure '"
                                                       + std::to_string(request->procedureId) + "'."});
        break;
    }

    ByteWriter returned;
    if (handleOut)
        putHandle(returned, handleName, *handleOut);
    if (!answer) {
        std::vector<Parameter> values;
        if (auto refusal = nameValues(given, firstValue, declarations, text, &values)) {
            answer = failure(*refusal);
        } else if (auto notOutput = returnOutputs(given, firstValue, declarations, &returned)) {
            answer = failure(*notOutput);
        } else {
            answer = runStatement([&] { return database_->execute(text, values, &reply); });
            if (!answer)
                return endCancelled(reply);
        }
    }
    stoppedAtTimeLimit(&*answer, options_.statementTimeout);
    putAnswer(reply.out(), *answer, procedure, options_.serverName, RequestForm::Rpc, returned.bytes());
    return reply.finish();
}

} // namespace labsim::tds
