#pragma once

#include <QString>
#include <string>

#include "core/files/host_path.h"

namespace radix::ui {

/// The application's title: the caption of both main windows and of the general error box.
inline const QString kApplicationTitle = QStringLiteral("Системы счисления: перевод и вычисления");

/// The program's version, as the build names it.
inline const QString kProgramVersion = QStringLiteral(RADIX_VERSION);

/// Text for a widget from Windows-1251 text of the core.
QString FromCp1251(const std::string& text);

/// Windows-1251 text for the core; a character the code page lacks becomes "?".
std::string ToCp1251(const QString& text);

/// The host file name of a path chosen in a dialog or given on the command line, as the
/// bytes the system knows it by.
HostPath ToHostPath(const QString& path);

}  // namespace radix::ui
