// The help page as a screen reader meets it.
#pragma once

class QString;
class QTextBrowser;

namespace radix::ui {

/// Makes a screen reader meet the help browser `page` as a document whose text it reads and
/// whose caret and selection it follows, not as a label.
void ShowAsDocumentToScreenReaders(QTextBrowser* page);

/// Tells a screen reader that the keyboard is on the link `text` of `page`, which the page
/// shows selected: it is spoken as a link, not as text selected. A page gives no object for
/// its links, so the one the keyboard is on is made a link of the page's own.
void TellLinkFocused(QTextBrowser* page, const QString& text);

}  // namespace radix::ui
