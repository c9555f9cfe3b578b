#pragma once

class QCoreApplication;

// Qt's own texts (the fields' context menus, the error box's button, any
// other text Qt draws) in the user's language: Qt's translation for the
// user's locale, from Qt's translations folder, if it is installed. The
// form's own captions, items and texts are not translated, and the window
// keeps the form's left-to-right layout in every language. Call it once the
// application object exists and before the first window does.
void InstallToolkitTranslation(QCoreApplication& application);
