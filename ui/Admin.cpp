/*
 * Builds the window around a toolkit that must outlive it.
 */
#include "Admin.h"

namespace radix::ui {

TForm2::TForm2(Toolkit& toolkit, QWidget* parent) : QMainWindow(parent), toolkit_(toolkit) {
    setObjectName("Form2");
}

}  // namespace radix::ui
