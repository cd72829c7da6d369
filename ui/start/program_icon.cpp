// The program's icon: the one the package installs in the desktop's icon theme, at every size
// it holds and scalable; run from its build folder, the pictures built in, drawn at each size
// so that a panel, a task switcher and a title bar each get a sharp one.
#include "ui/start/program_icon.h"

#include <QString>

namespace radix::ui {

QList<int> ProgramIconSizes() {
    return {16, 22, 32, 48, 64, 128, 256};
}

QIcon ProgramIcon() {
    QIcon builtIn;
    for (int size : ProgramIconSizes()) {
        builtIn.addFile(size == 32 ? QStringLiteral(":/radix/icon.png")
                                   : QStringLiteral(":/radix/icons/%1.png").arg(size),
                        QSize(size, size));
    }
    return QIcon::fromTheme(QStringLiteral("radix"), builtIn);
}

}  // namespace radix::ui
