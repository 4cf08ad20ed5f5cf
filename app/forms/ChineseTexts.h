#pragma once
// Qt's own texts (是/否 of the message boxes, the file dialogs, the date
// pickers) in Chinese, as the rest of the program.

namespace tw {

// Installs Qt's Chinese translation, the few texts it lacks, and the
// Chinese locale as the default. Without the translation files (package
// qt6-translations-l10n) Qt's texts stay English and a warning is logged;
// the program's own texts are Chinese either way. Call once, after the
// application object is made.
void installChineseTexts();

} // namespace tw
