/*
 * Runs the station's start-up checks one after another and prints one marked line for each. runAll
 * reads the settings first and stops with exit code 2 when they cannot be used. Every later check
 * takes the StationSettings that were read and returns an Outcome. The report lambda prints that
 * Outcome through masked and indented, so the database password is hidden and any later lines sit
 * under the first. Failed checks are counted to choose exit code 0 or 1. The probes videoInputs
 * and touchScreens are kept apart from cameras and display, which only judge the lists they are
 * handed.
 */
#include "app/station_check.h"

#include "app/freetds_server.h"
#include "app/tls_probe.h"

#include "common/settings_location.h"
#include "common/station_error.h"
#include "db/connection.h"
#include "db/connection_string.h"
#include "db/gateway.h"
#include "db/record_set.h"
#include "work/station_work_db.h"
#include "testing/sample_images.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QInputDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QScreen>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

namespace StationCheck {
namespace {

Outcome pass(const QString& text)
{
    return {true, text};
}

Outcome fail(const QString& text)
{
    return {false, text};
}

// The read-only statement the database check sends: the listing of a rack
// no laboratory names, which answers no rows but needs the login's rights
// on the rack procedures.
const QString kProbeStatement =
    QStringLiteral("exec labrack.dbo.outstanding_rackTests @rack_desc = 'STATION-CHECK', @test_group = 'SCREEN'");

// A picture every screen needs; its absence means the folder is wrong.
const QString kProbePicture = QStringLiteral("splash.jpg");

// Milliseconds as seconds with one decimal: 1234 becomes "1.2 s" and 10700 becomes "10.7 s".
QString seconds(qint64 milliseconds)
{
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

} // namespace

// Turns every line end into "\n" and drops trailing newlines. It then puts seven spaces, the width
// of "[FAIL] " and "[ ok ] ", after each remaining newline. For example, "a\r\nb\n" becomes "a\n
// b". A text without a newline comes back unchanged.
QString indented(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    lines.replace(QLatin1Char('\n'), QStringLiteral("\n       "));
    return lines;
}

// An empty secret is skipped, so the text comes back as it is when no password is set.
QString masked(QString text, const QString& secret)
{
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("****"));
    return text;
}

// Loads into a local copy and assigns it to *settings only on success, so a bad file leaves the
// caller's settings untouched. The images folder is derived from the settings file's own path. A
// StationError becomes a failing Outcome with its message; other exceptions pass through.
Outcome settingsFile(const QString& path, StationSettings* settings)
{
    try {
        StationSettings read = StationSettings::load(path);
        read.imagesFolder = SettingsLocation::imagesFolder(path);
        *settings = read;
        return pass(QStringLiteral("%1 (data source %2, login %3)").arg(QFileInfo(path).absoluteFilePath(), read.dataSource, read.user));
    } catch (const StationError& error) {
        return fail(error.message());
    }
}

Outcome pictures(const StationSettings& settings)
{
    // The picture name is appended without a separator, so picturesFolder must end with one for
    // the probe picture to be found.
    const QString folder = settings.picturesFolder();
    if (!QFileInfo(folder + kProbePicture).isFile())
        return fail(QStringLiteral("%1 does not hold the screens' pictures (%2 is missing).").arg(folder, kProbePicture));
    // Counts every file in the folder, not only pictures.
    const int count = static_cast<int>(QDir(folder).entryList(QDir::Files).size());
    return pass(QStringLiteral("%1 (%2 files)").arg(folder).arg(count));
}

// Uses one clock for two times: connected is taken when open returns, and answered after every row
// of the probe statement has been read. The same limit serves as the login timeout, the command
// timeout and the bound on the total. With a 10 s limit, a 3.2 s connect plus a 7.5 s listing
// gives 10.7 s and fails, although neither step timed out.
Outcome database(const QString& connectionString, const QString& dataSource, int limitSeconds)
{
    Connection::Options options;
    options.loginTimeoutSeconds = limitSeconds;
    options.commandTimeoutSeconds = limitSeconds;
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<Connection> connection;
    try {
        connection = Connection::open(connectionString, options);
    } catch (const StationError& error) {
        // Only a failed open gets the encryption probe; a failed statement after connecting does
        // not.
        QString text = QStringLiteral("cannot connect: %1").arg(error.message());
        // FreeTDS says only that the connection failed; asking the server
        // the way FreeTDS does tells whether its encryption is the cause.
        if (const std::optional<FreeTdsServer> server = FreeTdsConfig::serverOf(dataSource))
            text += QStringLiteral("\n%1").arg(TlsProbe::cause(*server, limitSeconds));
        return fail(text);
    }
    const qint64 connected = clock.elapsed();
    try {
        // A null handle means the statement failed without throwing; the connection's collected
        // errors then give the reason.
        OdbcHandle statement = connection->execute(kProbeStatement);
        if (!statement)
            return fail(connection->masked(QStringLiteral("connected, but the rack listing failed: %1")
                                               .arg(Gateway::logText(connection->Errors()))));
        // Reads every row to the end, so the time counts until the procedure's answer has fully
        // arrived, not just until it started.
        RecordSet rows(*connection, std::move(statement));
        while (!rows.Eof())
            rows.MoveNext();
    } catch (const StationError& error) {
        return fail(connection->masked(QStringLiteral("connected, but the rack listing failed: %1").arg(error.message())));
    }
    const qint64 answered = clock.elapsed();
    // The product is formed as qint64 so a large limit cannot overflow int.
    if (answered > qint64(limitSeconds) * 1000)
        return fail(QStringLiteral("connected and answered, but only after %1 (more than %2 s)").arg(seconds(answered)).arg(limitSeconds));
    // The second time is the listing alone: answered minus connected.
    return pass(QStringLiteral("connected in %1, the rack listing answered in %2").arg(seconds(connected), seconds(answered - connected)));
}

// Steps run in this order: the folder exists or is made, a temporary file can be created, enough
// space is free, and then the journal file is opened. The first failure ends the check.
Outcome recordFolder(const QString& folder, qint64 minimumFreeBytes)
{
    if (!SettingsLocation::makeRecordFolder(folder))
        return fail(QStringLiteral("%1 is not there and cannot be made").arg(folder));
    // The temporary file is removed again when probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("station-check-XXXXXX.tmp")));
    if (!probe.open())
        return fail(QStringLiteral("%1 is not writable: %2").arg(folder, probe.errorString()));
    probe.close();
    const QStorageInfo storage(folder);
    const qint64 free = storage.bytesAvailable();
    // bytesAvailable gives -1 when the space cannot be learnt. The free >= 0 test lets that case
    // pass instead of failing.
    const QString freeText = QStringLiteral("%1 MB free").arg(free / (1000 * 1000));
    // Megabytes are decimal and truncated: 49,999,999 free bytes shows as 49 MB and fails the
    // default minimum of 50,000,000.
    if (free >= 0 && free < minimumFreeBytes)
        return fail(QStringLiteral("%1: only %2 (the station needs at least %3 MB)").arg(folder, freeText).arg(minimumFreeBytes / (1000 * 1000)));

    // A missing journal is a pass, because the station makes it at its first start.
    const QString file = QDir(folder).filePath(QLatin1String(StationWorkDb::kFileName));
    if (!QFileInfo::exists(file))
        return pass(QStringLiteral("%1 (writable, %2; %3 is made at the first start)").arg(folder, freeText, QLatin1String(StationWorkDb::kFileName)));
    // Opened as the station opens it, without making anything: a file the
    // station's account cannot write, or that SQLite cannot read through,
    // is told here rather than at the first login.
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(file);
    // Opened read-write without SQLITE_OPEN_CREATE, so the check never creates the file. SQLite
    // may hand back a handle even when the open fails, which is why the message below prefers
    // sqlite3_errmsg on that handle and falls back to the code's text.
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString problem;
    if (rc != SQLITE_OK) {
        problem = QStringLiteral("cannot be opened: %1").arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    } else if (sqlite3_db_readonly(db, "main") == 1) {
        problem = QStringLiteral("cannot be written by this account");
    } else {
        // A station that holds a lock on the journal is waited for up to 5000 ms before the check
        // gives up as busy.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* check = nullptr;
        // quick_check's first row reads "ok" when nothing is wrong; otherwise it names the first
        // problem found. A failed prepare or step puts SQLite's error message there instead. Any
        // answer but "ok" is reported as damage, and sqlite3_finalize accepts a statement that was
        // never prepared.
        rc = sqlite3_prepare_v2(db, "pragma quick_check", -1, &check, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(check);
        const QString answer = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)))
                                                : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(check);
        if (answer != QLatin1String("ok"))
            problem = QStringLiteral("is damaged (%1): the station sets it aside at its next start").arg(answer);
    }
    // Reached on every path, whether or not the open succeeded.
    sqlite3_close(db);
    if (!problem.isEmpty())
        return fail(QStringLiteral("%1 %2").arg(file, problem));
    return pass(QStringLiteral("%1 (writable, %2; the journal opens and passes its check)").arg(file, freeText));
}

// Needs the share folder to exist, a temporary file in it to be written and flushed, and that file
// to be removed again. The mount description comes from QStorageInfo: device, root path and
// file-system type, or "mount unknown".
Outcome imageShare(const StationSettings& settings)
{
    const QString folder = settings.imageShareFolder();
    const QFileInfo info(folder);
    if (!info.isDir())
        return fail(QStringLiteral("%1 is not there: is the share mounted?").arg(folder));
    const QStorageInfo storage(folder);
    const QString mount = storage.isValid()
        ? QStringLiteral("%1 on %2, %3").arg(QString::fromLocal8Bit(storage.device()), storage.rootPath(),
                                             QString::fromLocal8Bit(storage.fileSystemType()))
        : QStringLiteral("mount unknown");
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("station-check-XXXXXX.tmp")));
    if (!probe.open())
        return fail(QStringLiteral("%1 (%2) is not writable: %3").arg(folder, mount, probe.errorString()));
    const QByteArray bytes("screening station check\n");
    // A short write or a failed flush both count as a failure. The flush pushes the bytes out of
    // Qt's buffer before close.
    const bool written = probe.write(bytes) == bytes.size() && probe.flush();
    // The name is kept before closing, for the removal test and the messages.
    const QString name = probe.fileName();
    probe.close();
    if (!written)
        return fail(QStringLiteral("%1 (%2): a file could not be written: %3").arg(folder, mount, probe.errorString()));
    // Both the removal's result and the file's real absence afterwards are required.
    if (!probe.remove() || QFileInfo::exists(name))
        return fail(QStringLiteral("%1 (%2): the test file %3 could not be removed").arg(folder, mount, name));
    return pass(QStringLiteral("%1 (%2): a test file was written and removed").arg(folder, mount));
}

// The program's existence and execute permission are checked before anything is made.
// QTemporaryDir deletes the test bitmap and the JPEG when the function returns.
Outcome converter(const StationSettings& settings, int limitSeconds)
{
    const QString program = settings.converterProgram();
    const QFileInfo info(program);
    if (!info.isFile())
        return fail(QStringLiteral("%1 is missing").arg(program));
    if (!info.isExecutable())
        return fail(QStringLiteral("%1 is not executable").arg(program));

    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("no temporary folder for the test bitmap: %1").arg(folder.errorString()));
    // The same argument list a photograph gets, for a test sample.
    const QStringList arguments = SampleImages::converterArguments(folder.path() + QLatin1Char('/'), QStringLiteral("COLOR"),
                                                                   QStringLiteral("CHECK"));
    // SampleImages puts the bitmap to read first and the JPEG to write last.
    const QString bitmap = arguments.first();
    const QString jpeg = arguments.last();
    // A solid 32 x 24 picture; its size is compared later with the decoded JPEG.
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(180, 120, 40));
    if (!image.save(bitmap, "BMP"))
        return fail(QStringLiteral("the test bitmap %1 could not be written").arg(bitmap));

    QProcess process;
    // Merged channels put the converter's error output into `said` as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The start and the finish each get their own full limit.
    if (!process.waitForStarted(limitSeconds * 1000))
        return fail(QStringLiteral("%1 does not start: %2").arg(program, process.errorString()));
    if (!process.waitForFinished(limitSeconds * 1000)) {
        // After a kill, the process is waited for so it has ended before QProcess goes out of
        // scope.
        process.kill();
        process.waitForFinished();
        return fail(QStringLiteral("%1 did not finish within %2 s").arg(program).arg(limitSeconds));
    }
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A crash fails through exitStatus even if the exit code reads 0. The converter's output is
    // appended when there is any.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("%1 failed (exit code %2)%3").arg(program).arg(process.exitCode()).arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    QImageReader reader(jpeg);
    // Passes only when the file reads as JPEG and decodes to 32 x 24. A file that was never
    // written has no format and fails.
    if (reader.format() != "jpeg" || reader.read().size() != image.size())
        return fail(QStringLiteral("%1 ran but wrote no JPEG of the test bitmap").arg(program));
    return pass(QStringLiteral("%1 turned a test bitmap into a JPEG").arg(program));
}

Outcome cameras(const StationSettings& settings, const QList<VideoInput>& inputs)
{
    // Backends other than "qt" pass without looking at the inputs.
    if (settings.cameraBackend != QLatin1String("qt"))
        return pass(QStringLiteral("backend \"%1\": drawn pictures, no USB cameras used").arg(settings.cameraBackend));
    QStringList found;
    for (const VideoInput& input : inputs)
        found << QStringLiteral("%1 (%2)").arg(input.description, input.id);
    const QString list = found.isEmpty() ? QStringLiteral("no video inputs") : QStringLiteral("video inputs: ") + found.join(QStringLiteral(", "));
    // Indexed by camera number: 0 is the bottom view, 1 the colour view.
    static const char* const views[] = {"bottom view", "colour view"};
    QStringList chosen;
    bool complete = true;
    // Each of the two cameras is looked up by its configured name. `found` lists the inputs in the
    // same order, so the index chooseVideoInput returns also picks its line. If
    // device1=/dev/video2 is absent, the line reads "camera 1 (colour view) not found
    // (device1=/dev/video2)". The Outcome then fails, while camera 0 is still listed.
    for (int number = 0; number < 2; ++number) {
        const QString& named = settings.cameraDevices[static_cast<std::size_t>(number)];
        const int place = chooseVideoInput(inputs, named, number);
        if (place < 0) {
            complete = false;
            chosen << QStringLiteral("camera %1 (%2) not found%3").arg(number).arg(QLatin1String(views[number]),
                                                                          named.isEmpty() ? QString() : QStringLiteral(" (device%1=%2)").arg(number).arg(named));
        } else {
            chosen << QStringLiteral("camera %1 (%2): %3").arg(number).arg(QLatin1String(views[number]), found.at(place));
        }
    }
    // The list of every input seen is appended in brackets, pass or fail.
    const QString text = chosen.join(QStringLiteral("; ")) + QStringLiteral(" [") + list + QLatin1Char(']');
    return complete ? pass(text) : fail(text);
}

Outcome display(const QString& platform, const QSize& screenSize, const QStringList& touchScreens)
{
    // Checks run in order: an offscreen platform, then a missing screen, then the touch screen.
    if (platform == QLatin1String("offscreen"))
        return fail(QStringLiteral("started without a display: run the check on the station's screen"));
    if (!screenSize.isValid() || screenSize.isEmpty())
        return fail(QStringLiteral("no screen"));
    // The size is reported but never compared with 1280 x 1024.
    const QString size = QStringLiteral("%1 x %2 (the screens are designed for 1280 x 1024)").arg(screenSize.width()).arg(screenSize.height());
    if (touchScreens.isEmpty())
        return fail(size + QStringLiteral("; no touch screen found"));
    return pass(size + QStringLiteral("; touch screen: ") + touchScreens.join(QStringLiteral(", ")));
}

QList<VideoInput> videoInputs()
{
    QList<VideoInput> inputs;
    // Each device id's bytes are decoded as UTF-8.
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        inputs.append({QString::fromUtf8(device.id()), device.description()});
    return inputs;
}

QStringList touchScreens()
{
    QStringList names;
    for (const QInputDevice* device : QInputDevice::devices()) {
        // Only devices whose type is TouchScreen are listed; other input devices are ignored.
        if (device->type() == QInputDevice::DeviceType::TouchScreen)
            names << device->name();
    }
    return names;
}

int runAll(const QString& settingsPath, QTextStream& out)
{
    StationSettings settings;
    int failed = 0;
    // report captures settings by reference. The password masked in each line is therefore the one
    // settingsFile has just put there, including in the settings line itself. Each line is flushed
    // at once, so a check that hangs still shows the ones before it.
    auto report = [&](const char* what, const Outcome& outcome) {
        out << (outcome.passed ? "[ ok ] " : "[FAIL] ") << what << ": " << indented(masked(outcome.text, settings.password))
            << '\n';
        out.flush();
        if (!outcome.passed)
            ++failed;
    };
    const Outcome read = settingsFile(settingsPath, &settings);
    report("settings", read);
    // Nothing else can run without settings, so the function ends here with 2.
    if (!read.passed) {
        out << "The settings cannot be used: nothing else was checked.\n";
        return 2;
    }
    report("pictures", pictures(settings));
    // The record folder is resolved as the station resolves it: from the setting, the settings
    // file's path, the current folder and the process's environment.
    report("record", recordFolder(SettingsLocation::recordFolder(settings.recordFolder, settingsPath, QDir::currentPath(),
                                                                 SettingsLocation::StateEnvironment::ofProcess())));
    report("database", database(ConnectionString::build(settings.dataSource, settings.user, settings.password),
                                settings.dataSource));
    // The driver advice is printed as a warning and does not count as a failed check.
    const QString threading = FreeTdsConfig::threadingAdvice(settings.dataSource);
    if (!threading.isEmpty())
        out << "[warn] database driver: " << threading << '\n';
    report("image share", imageShare(settings));
    // Runs with the default limit of 10 s.
    report("converter", converter(settings));
    // Only the USB backend asks the system for its video inputs.
    const bool usb = settings.cameraBackend == QLatin1String("qt");
    // Any other backend is handed an empty list, and cameras passes it without reading it.
    report("cameras", cameras(settings, usb ? videoInputs() : QList<VideoInput>()));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, an invalid QSize is passed and display answers "no screen".
    report("display", display(QGuiApplication::platformName(), screen ? screen->size() : QSize(), touchScreens()));
    if (failed == 0)
        out << "Every check passed.\n";
    else
        out << failed << (failed == 1 ? " check failed.\n" : " checks failed.\n");
    // Returns 0 when every check passed and 1 otherwise; 2 was returned earlier when the settings
    // could not be used.
    return failed == 0 ? 0 : 1;
}

} // namespace StationCheck
