/*
 * Converts between the CP1251 strings of the core and QString, through UTF-8 both ways.
 */
#include "text.h"

#include "core/cp1251.h"

namespace radix::ui {

QString FromCp1251(const std::string& text) {
    return QString::fromStdString(Cp1251ToUtf8(text));
}

std::string ToCp1251(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

}  // namespace radix::ui
