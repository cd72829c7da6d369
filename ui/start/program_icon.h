#pragma once

#include <QIcon>
#include <QList>

// The program's icon as its windows give it to the desktop.
namespace radix::ui {

/// The sizes the icon is drawn at, the same the package installs.
QList<int> ProgramIconSizes();

/// The installed icon, "radix" in the desktop's icon theme, or else the built-in pictures.
QIcon ProgramIcon();

}  // namespace radix::ui
