#pragma once

// What assistive technology (a screen reader, through the platform's
// accessibility bridge) is told of, and when. Qt tells it of every change a
// widget makes; where a change comes hundreds of times a second, the
// controls hold Qt's notices back and tell it themselves now and then.

#include <QString>

class QObject;

// While it lives, the notices an object raises about itself (text changed,
// caret moved, selection changed, whatever Qt tells) are held back and
// dropped; those of every other object pass as they come. Scopes nest.
class TQuietNotices {
public:
    explicit TQuietNotices(const QObject* object);
    ~TQuietNotices();
    TQuietNotices(const TQuietNotices&) = delete;
    TQuietNotices& operator=(const TQuietNotices&) = delete;

private:
    const QObject* FOuter;
};

// Whether assistive technology listens at all; when it does not, nothing
// need be told.
bool AssistiveTechnologyActive();

// Tells assistive technology that an object's text went from one text to
// another (the texts in between, if any, went untold).
void TellTextChanged(QObject* object, const QString& from, const QString& to, int cursor);
// Tells it that an object's description changed: it asks for the new one.
void TellDescriptionChanged(QObject* object);
// Tells it that a control's value is this, though it may be the one before.
void TellValueChanged(QObject* object, const QString& value);
// Tells it that an object is shown: a screen reader reads a notification
// out as it is shown.
void TellShown(QObject* object);
