#pragma once

#include <QDir>
#include <QString>

// The picture files of the shell's screens, in the run folder's images/.
namespace ShellPictures {
inline constexpr const char* kSplash = "splash.jpg";
inline constexpr const char* kHeaderBack = "header_back.jpg";
inline constexpr const char* kPadlock = "padlock.jpg";
inline constexpr const char* kIso = "iso.jpg";
inline constexpr const char* kKeyboard = "keyboard.jpg";
inline constexpr const char* kAlert = "alert.jpg";
inline constexpr const char* kAlertYesNo = "alert_yesno.jpg";

// The full path of a picture in the images folder of the current directory.
inline QString path(const QString& name)
{
    return QDir::current().filePath(QStringLiteral("images/") + name);
}
inline QString path(const char* name)
{
    return path(QString::fromLatin1(name));
}
} // namespace ShellPictures
