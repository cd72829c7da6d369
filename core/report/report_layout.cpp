// The report block's labels and box lines, made once.
#include "core/report/report_layout.h"

#include "core/text/cp1251.h"

namespace radix {

// Converts the labels from UTF-8 on the first call, and later calls get a reference to that same
// constant object.
const ResultReportLayout& ReportLayout() {
    constexpr size_t kBoxWidth = ResultReportLayout::kBoxWidth;
    // Values fill the struct's fields by position; all are strings, so a swapped pair would still
    // compile. The empty line is 58 blanks between two plus signs, 60 in all.
    static const ResultReportLayout layout{
        std::string(kBoxWidth, '+'),
        "+" + std::string(kBoxWidth - 2, ' ') + "+",
        Utf8ToCp1251("+  Фамилия: "),
        Utf8ToCp1251("+  Имя: "),
        Utf8ToCp1251("+  Класс: "),
        Utf8ToCp1251("+  Выполнялась работа из файла: "),
        Utf8ToCp1251("+  Выполнено заданий: "),
        Utf8ToCp1251("+  Из них выполнено правильно: "),
        Utf8ToCp1251("+  Рекомендуемая оценка: "),
    };
    return layout;
}

}  // namespace radix
