#pragma once

#include <QLabel>

namespace radix::ui {

/// A label shown as a link (the palette's link colour, underlined, hand cursor) that reports a
/// click.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace radix::ui
