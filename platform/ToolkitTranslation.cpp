#include "ToolkitTranslation.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallToolkitTranslation(QCoreApplication& application)
{
    // Owned by the application object, which uses it for as long as it lives.
    auto* translator = new QTranslator(&application);
    // QLocale() is the user's: Qt reads LC_ALL, LC_MESSAGES, LANG and LANGUAGE
    // itself, whether or not the C library has that locale generated.
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    // A right-to-left language's translation would turn the whole window
    // around (the fields' text to the right, the list's arrow to the left);
    // set explicitly, the direction is not taken from the translation.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
