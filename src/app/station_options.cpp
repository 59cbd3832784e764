/*
 * Turns the command-line arguments into a mode and an optional settings-file name, and supplies
 * the version and help texts. parse walks the arguments once. The first argument it does not
 * accept returns Mode::Wrong with a message. Only when all arguments are accepted does it pick the
 * mode: help wins over version, version over check, and Run is left otherwise.
 */
#include "app/station_options.h"

#include "common/settings_location.h"

StationOptions StationOptions::parse(const QStringList& arguments)
{
    StationOptions options;
    // Sets the mode and the message and returns a copy, so each error path is a single `return
    // wrong(...)`. Any configFile read so far stays in the copy.
    auto wrong = [&options](const QString& text) {
        options.mode = Mode::Wrong;
        options.error = text;
        return options;
    };
    bool check = false;
    bool version = false;
    bool help = false;
    for (qsizetype n = 0; n < arguments.size(); ++n) {
        const QString& argument = arguments.at(n);
        if (argument == QLatin1String("--config")) {
            // The next argument is taken as the file name whatever it looks like: "--config
            // --check" reads "--check" as the file. A missing or empty next argument is rejected.
            if (n + 1 >= arguments.size() || arguments.at(n + 1).isEmpty())
                return wrong(QStringLiteral("--config needs the settings file's name."));
            options.configFile = arguments.at(++n);
        } else if (argument.startsWith(QLatin1String("--config="))) {
            // 9 is the length of "--config=". "--config=" with nothing after it is rejected, and a
            // later --config replaces an earlier one.
            options.configFile = argument.mid(9);
            if (options.configFile.isEmpty())
                return wrong(QStringLiteral("--config needs the settings file's name."));
        } else if (argument == QLatin1String("--check")) {
            check = true;
        } else if (argument == QLatin1String("--version")) {
            version = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
        } else {
            return wrong(QStringLiteral("Unknown argument \"%1\".").arg(argument));
        }
    }
    // The order of these tests, not the order of the arguments, decides the mode: "--check --help"
    // gives Help.
    if (help)
        options.mode = Mode::Help;
    else if (version)
        options.mode = Mode::Version;
    else if (check)
        options.mode = Mode::Check;
    return options;
}

QString StationOptions::version()
{
    // STATION_VERSION must be defined as a string literal at build time, because QStringLiteral
    // needs a literal.
    return QStringLiteral(STATION_VERSION);
}

QString StationOptions::helpText(const QString& program)
{
    // arg fills every %1 with the program name, %2 with the system settings file and %3 with the
    // package's images folder.
    return QStringLiteral("Usage: %1 [--config FILE] [--check]\n"
                          "       %1 --history WORK_ORDER\n"
                          "       %1 --version | --help\n"
                          "\n"
                          "The screening station of the used-oil laboratory: a full-screen touch program.\n"
                          "\n"
                          "  --config FILE  read the settings from FILE. Without it: station.ini in the\n"
                          "                 current folder, else %2.\n"
                          "  --check        check everything the station needs (settings, record,\n"
                          "                 database, image share, converter, cameras, display and\n"
                          "                 touch screen),\n"
                          "                 one line each, and end: exit code 0 when all passed, 1 when\n"
                          "                 a check failed, 2 when the settings cannot be used.\n"
                          "  --history WORK_ORDER\n"
                          "                 print the saves of a sample this station made, as kept in\n"
                          "                 its record station_work.db, and end.\n"
                          "  --version      print the version and end.\n"
                          "  --help         print this text and end.\n"
                          "\n"
                          "The pictures are read from the images folder beside the settings file, else\n"
                          "from %3.\n"
                          "The record station_work.db is kept in [record] folder when set, else in the\n"
                          "current folder when it holds the settings (a run folder), else in the\n"
                          "unit's state directory (the kiosk), else in ~/.local/state/screening-station.\n"
                          "Exit codes: 0 ended by the technician, 2 settings file missing or invalid,\n"
                          "3 the station could not start, 64 wrong command line.\n")
        .arg(program, QString::fromLatin1(SettingsLocation::kSystemSettingsFile),
             QString::fromLatin1(SettingsLocation::kPackageImagesFolder));
}
