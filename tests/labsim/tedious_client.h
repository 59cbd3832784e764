#pragma once

// Runs the independent TDS client (tests/labsim/tedious/client.js on
// Node.js, with the npm packages scripts/deps installs) on one scenario and
// reads back what each step left. See client.js for the scenario's form.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <string>

namespace tedious_test {

// What is missing to run the client ("" when nothing is).
inline std::string missingTools()
{
    if (std::string(NODE_PROGRAM).empty() || !std::filesystem::exists(NODE_PROGRAM))
        return "Node.js (node) is not installed: run scripts/deps";
    if (!std::filesystem::exists(std::filesystem::path(TEDIOUS_MODULES) / "tedious" / "package.json"))
        return "the npm package tedious is not in " TEDIOUS_MODULES ": run scripts/deps";
    return "";
}

struct ClientRun {
    QJsonObject output;  // empty when the client printed no JSON
    std::string problem; // the client's exit and standard error when it did not
};

inline ClientRun runClient(const QJsonObject& scenario, int waitMs = 120000)
{
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), QStringLiteral(TEDIOUS_MODULES));
    node.setProcessEnvironment(environment);
    node.start(QStringLiteral(NODE_PROGRAM), {QStringLiteral(TEDIOUS_CLIENT_SCRIPT)});
    ClientRun result;
    if (!node.waitForStarted(10000)) {
        result.problem = "node did not start";
        return result;
    }
    node.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
    node.closeWriteChannel();
    if (!node.waitForFinished(waitMs)) {
        node.kill();
        node.waitForFinished(5000);
        result.problem = "the client did not finish";
    }
    const QByteArray out = node.readAllStandardOutput();
    const QJsonDocument document = QJsonDocument::fromJson(out.trimmed());
    if (document.isObject() && !document.object().contains(QStringLiteral("fatal")))
        result.output = document.object();
    else
        result.problem += " exit " + std::to_string(node.exitCode()) + ": " + out.toStdString() + " "
            + node.readAllStandardError().toStdString();
    return result;
}

// A step of a scenario: a SQL batch.
inline QJsonObject batch(const QString& sql)
{
    return QJsonObject{{QStringLiteral("batch"), sql}};
}

// The error number a step ended with, 0 when it succeeded, -1 when it
// failed without one (a cancel, a lost connection).
inline int errorNumber(const QJsonObject& step)
{
    if (step.value(QStringLiteral("ok")).toBool())
        return 0;
    const QJsonValue number = step.value(QStringLiteral("error")).toObject().value(QStringLiteral("number"));
    return number.isDouble() ? number.toInt() : -1;
}

inline QString errorCode(const QJsonObject& step)
{
    return step.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
}

// The first cell of the step's first result ("" when there is none).
inline QString firstCell(const QJsonObject& step)
{
    return step.value(QStringLiteral("results"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("rows"))
        .toArray()
        .at(0)
        .toArray()
        .at(0)
        .toString();
}

} // namespace tedious_test
