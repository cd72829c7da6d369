/*
 * Turns a stored exception into readable text, decoding it according to the exception's type, and
 * shows it in an error box.
 */
#include "ui/common/failure_report.h"

#include "core/report/result_append.h"
#include "ui/common/text.h"

namespace radix::ui {

QString FailureText(const std::exception_ptr& failure) {
    try {
        // Rethrowing lets the catch clauses sort the failure by type; the pointer must not be
        // null.
        std::rethrow_exception(failure);
    } catch (const ResultReportError& error) {
        return FromCp1251(error.what());
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

void ReportFailure(Toolkit& toolkit, QWidget* owner, const std::exception_ptr& failure) {
    toolkit.ShowMessage(owner,
                        {FailureText(failure), kApplicationTitle, MessageIcon::Error, Ok, Ok, Ok});
}

}  // namespace radix::ui
