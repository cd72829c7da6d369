#pragma once

class QLineEdit;
class QWidget;

namespace radix::ui {

/// A field of the administration window. Its typed input can be held to digits and to a
/// length (`inputLimit` 0: none), while the program may place a longer text in it.
QLineEdit* NewFieldEdit(QWidget* parent, int inputLimit, bool digitsOnly);

}  // namespace radix::ui
