#pragma once

#include "common/settings.h"

#include <QDir>
#include <QString>

// The picture files of the shell's screens, in the station's pictures folder.
namespace ShellPictures {
inline constexpr const char* kSplash = "splash.jpg";
inline constexpr const char* kHeaderBack = "header_back.jpg";
inline constexpr const char* kPadlock = "padlock.jpg";
inline constexpr const char* kIso = "iso.jpg";
inline constexpr const char* kKeyboard = "keyboard.jpg";
inline constexpr const char* kAlert = "alert.jpg";
inline constexpr const char* kAlertYesNo = "alert_yesno.jpg";

// The full path of a picture in the pictures folder the settings name.
inline QString path(const QString& name)
{
    return Settings::current().picturesFolder() + name;
}
inline QString path(const char* name)
{
    return path(QString::fromLatin1(name));
}
} // namespace ShellPictures
