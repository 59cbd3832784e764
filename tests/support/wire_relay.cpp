/*
 * Drives a test_relay child process through two pipes. Each command goes to its stdin as one line,
 * and one answer line is read back from its stdout. The constructor waits for the first line and
 * takes the port from it. Each setter is one ask() round trip, so the relay has taken a setting by
 * the time the call returns.
 */
#include "support/wire_relay.h"

#include "support/child_process.h"

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {
constexpr int kStopMs = 5000;

QString readLine(FILE* from)
{
    char line[256] = {};
    if (!std::fgets(line, sizeof line, from))
        return QString();
    return QString::fromLocal8Bit(line).trimmed();
}
} // namespace

WireRelay::WireRelay(int targetPort)
{
    int commands[2];
    int answers[2];
    // O_CLOEXEC keeps these pipe ends from leaking into other children; the parent keeps
    // commands[1] and answers[0] and closes the two other ends after the start.
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0)
        throw std::runtime_error("WireRelay: no pipes");
    m_pid = ChildProcess::start({TEST_RELAY_EXE, std::to_string(targetPort)}, commands[0], answers[1], -1);
    close(commands[0]);
    close(answers[1]);
    m_commands = commands[1];
    m_answers = fdopen(answers[0], "r");
    const QString first = readLine(m_answers);
    const qsizetype colon = first.lastIndexOf(QLatin1Char(':'));
    if (m_pid < 0 || !first.startsWith(QLatin1String("listening on")) || colon < 0)
        throw std::runtime_error("WireRelay: the relay did not come up: " + first.toStdString());
    m_port = first.mid(colon + 1).toInt();
}

WireRelay::~WireRelay()
{
    close(m_commands); // the relay's stdin ends: it stops by itself
    ChildProcess::stop(m_pid, kStopMs);
    if (m_answers)
        std::fclose(m_answers);
}

QString WireRelay::ask(const QString& command)
{
    const std::string line = command.toStdString() + "\n";
    // One line out and one line in keeps each answer paired with its command; readLine returns an
    // empty string once the relay's output has ended.
    if (write(m_commands, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("WireRelay: the relay does not listen");
    return readLine(m_answers);
}

void WireRelay::setLatency(std::chrono::milliseconds latency)
{
    ask(QStringLiteral("latency %1").arg(latency.count()));
}

void WireRelay::resetTheAnswerTo(const QString& text)
{
    ask(QStringLiteral("reset ") + text);
}

bool WireRelay::resetDone()
{
    return ask(QStringLiteral("reset-done")) == QLatin1String("yes");
}

void WireRelay::setSilent(bool silent)
{
    ask(QStringLiteral("silent %1").arg(silent ? 1 : 0));
}

void WireRelay::stopAnsweringAfter(const QString& text)
{
    ask(QStringLiteral("stop ") + text);
}
