// What a screen reader is told outside the focus: the one road by which the program speaks
// of itself.
#pragma once

class QString;
class QWidget;

namespace radix::ui {

/// Has a screen reader say `text` now, in `window`, without moving the keyboard focus: after
/// an answer, the counts and the next task; at the end of a work, the grade.
///
/// The changed name or description of the focused control is not enough: Qt 6.4 sends the
/// change with the object in place of its new text, and Orca 43 drops it as "bad content";
/// moving the focus away and back is spoken, but as two controls. A notification shown is
/// spoken once, as it is, and leaves the focus where it is.
void TellScreenReader(QWidget* window, const QString& text);

/// Has a screen reader speak a text field that Tab enters. Qt tells the field's caret and
/// selection, when Tab selects its text, before it tells that the field has the focus; Orca
/// then moves to the field silently and takes the focus event for one it has already had.
/// Those early events are dropped: the focus event that follows tells the field, its text
/// and its selection. Called once, at start.
void SpeakFieldsEnteredByTab();

/// Makes each page of a page control a page to a screen reader, named by its tab: a page
/// change is then spoken with the page's name before the control that the focus meets on it.
/// Qt makes a page a mere filler, which Orca passes over. Called once, at start.
void TellPagesByName();

/// The text last told in `window`, empty when none: for tests.
QString TextLastTold(const QWidget* window);

}  // namespace radix::ui
