/*
 * Gathers the PNG files under :/icons, subfolders included, into one QIcon and sets it for the
 * whole application.
 */
#include "WindowIcon.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QIcon>

#include <cstdio>

void SetEmbeddedWindowIcon()
{
    QIcon icon;
    QDirIterator files(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        icon.addFile(files.next()); // at the size the file has
    // With no file added the icon stays null, and the application's icon is left alone.
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
#ifndef NDEBUG
    else
        std::fputs("ca3: no window icon is embedded in this program under :/icons/\n", stderr);
#endif
}
