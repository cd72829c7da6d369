#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace radix::testing {

/// Runs `action` on the next modal widget to appear (other than `besides`), from inside that
/// widget's own event loop, as a person would act on it.
inline void WhenModal(std::function<void(QWidget*)> action, QWidget* besides = nullptr) {
    auto* timer = new QTimer(qApp);
    QPointer<QWidget> skip = besides;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, skip] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == skip.data()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start(5);
}

}  // namespace radix::testing
