#pragma once

#include <QString>

#include <chrono>
#include <cstdio>
#include <sys/types.h>

// A relay between the station and its server on loopback, in a process of
// its own (test_relay), for faults on the wire: it carries every link the
// station opens to the target port, and the test slows the links, cuts an
// answer off with a reset, or lets it swallow everything. See TcpRelay for
// what each does.
class WireRelay {
public:
    // Throws std::runtime_error when the relay does not come up.
    explicit WireRelay(int targetPort);
    ~WireRelay();

    WireRelay(const WireRelay&) = delete;
    WireRelay& operator=(const WireRelay&) = delete;

    int port() const { return m_port; }

    void setLatency(std::chrono::milliseconds latency);
    void resetTheAnswerTo(const QString& text);
    bool resetDone();
    void setSilent(bool silent);
    void stopAnsweringAfter(const QString& text);

private:
    // Sends one command and waits for its answer line.
    QString ask(const QString& command);

    pid_t m_pid = -1;
    int m_commands = -1;
    FILE* m_answers = nullptr;
    int m_port = 0;
};
