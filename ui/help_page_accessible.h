// The help page as a screen reader meets it.
#pragma once

class QTextBrowser;

namespace radix::ui {

/// Makes a screen reader meet the help browser `page` as a document whose text it reads and
/// whose caret and selection it follows, not as a label.
void ShowAsDocumentToScreenReaders(QTextBrowser* page);

}  // namespace radix::ui
