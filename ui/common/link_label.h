#pragma once

#include <QLabel>

namespace radix::ui {

/// A label shown as a link (the palette's link colour, underlined, hand cursor) that reports a
/// click. It takes the focus by Tab, Enter and Space follow it, and a screen reader meets it as
/// a link named by its text that can be pressed.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);

    /// Follows the link, as a click does.
    void Follow() { emit clicked(); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace radix::ui
