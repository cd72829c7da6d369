// Text fields as a screen reader reads them, with their whole value.
#pragma once

namespace radix::ui {

/// Gives every single-line text field of the program an accessible interface that tells its
/// text as one run of attributes. Qt 6.4 tells a run of no length at each offset, and Orca 43,
/// which reads a field's text run by run, then drops its last character: "2" for 20, nothing
/// for 0. Called once, at start.
void ReadFieldsWhole();

}  // namespace radix::ui
