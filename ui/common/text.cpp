/*
 * Converts text between QString and Windows-1251 by way of UTF-8, and paths to the file system's
 * own byte encoding.
 */
#include "ui/common/text.h"

#include <QFile>

#include "core/text/cp1251.h"

namespace radix::ui {

QString FromCp1251(const std::string& text) {
    return QString::fromStdString(Cp1251ToUtf8(text));
}

std::string ToCp1251(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

HostPath ToHostPath(const QString& path) {
    return HostPath(QFile::encodeName(path).toStdString());
}

}  // namespace radix::ui
