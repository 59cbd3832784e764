// The program's command line.

#include "app/station_options.h"

#include <gtest/gtest.h>

namespace {

using Mode = StationOptions::Mode;

TEST(StationOptions, ReadsEachForm)
{
    struct Case {
        QStringList arguments;
        Mode mode;
        QString configFile;
    };
    // --config takes its file as the next argument or after "=", before or after --check. Help
    // wins over --check. A missing or empty file name, a misspelt option and a bare argument each
    // give Mode::Wrong with no file name kept.
    const Case cases[] = {
        {{}, Mode::Run, {}},
        {{"--config", "/srv/lab.ini"}, Mode::Run, "/srv/lab.ini"},
        {{"--config=lab.ini", "--check"}, Mode::Check, "lab.ini"},
        {{"--check", "--config", "lab.ini"}, Mode::Check, "lab.ini"},
        {{"--version"}, Mode::Version, {}},
        {{"--check", "--help"}, Mode::Help, {}},
        {{"-h"}, Mode::Help, {}},
        {{"--config"}, Mode::Wrong, {}},
        {{"--config="}, Mode::Wrong, {}},
        {{"--config", ""}, Mode::Wrong, {}},
        {{"--chek"}, Mode::Wrong, {}},
        {{"station.ini"}, Mode::Wrong, {}},
    };
    for (const Case& c : cases) {
        const StationOptions options = StationOptions::parse(c.arguments);
        const std::string where = c.arguments.join(' ').toStdString();
        EXPECT_EQ(options.mode, c.mode) << where;
        EXPECT_EQ(options.configFile, c.configFile) << where;
        // error is empty exactly when the mode is not Wrong, so every refusal carries a message to
        // show the user.
        EXPECT_EQ(options.error.isEmpty(), c.mode != Mode::Wrong) << where;
    }
}

TEST(StationOptions, HelpNamesEveryOptionAndPlace)
{
    // The help must name every option and both places the station looks for its settings and
    // pictures. version() must give some text.
    const QString help = StationOptions::helpText(QStringLiteral("screening-station"));
    for (const char* text : {"screening-station [--config FILE] [--check]", "--version", "--help",
                             "/etc/screening-station/station.ini", "/usr/share/screening-station/images"})
        EXPECT_TRUE(help.contains(QLatin1String(text))) << text;
    EXPECT_FALSE(StationOptions::version().isEmpty());
}

} // namespace
