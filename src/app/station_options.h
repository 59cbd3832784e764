#pragma once

#include <QString>
#include <QStringList>

// The station's command line:
//
//   screening-station [--config FILE] [--check]
//   screening-station --version | --help
//
// Read before any window exists, so --help and --version work without a
// display.
struct StationOptions {
    enum class Mode { Run, Check, Version, Help, Wrong };

    Mode mode = Mode::Run;
    QString configFile; // empty: found as settings_location.h says
    QString error;      // what is wrong with the command line (Mode::Wrong)

    // Reads the arguments after the program name.
    static StationOptions parse(const QStringList& arguments);
    // The program's version ("1.0.0").
    static QString version();
    // The text --help prints, naming the program as `program`.
    static QString helpText(const QString& program);
};
