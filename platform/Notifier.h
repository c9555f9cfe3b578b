#pragma once

#include "Types.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

class TForm;
class TNotifierObject;

// A form's notification for assistive technology: what a screen reader says
// at once, whatever has the focus, such as what a run drew. It is a child of
// the form's window with no widget; nothing on the screen shows it.
//
// A notice is held for HoldMs before it is told, and one given or withdrawn
// meanwhile takes its place: of a quick series of notices only the last is
// told. Nothing is held, and no timer runs, while no assistive technology
// listens.
class TNotifier : public TObject {
public:
    // Longer than the gap between the keys of a quick series (a held key
    // repeats every 30 to 40 ms, quick presses come some 60 ms apart), and
    // short enough that the end of a single run is heard at once.
    static constexpr int HoldMs = 200;

    explicit TNotifier(TForm* Parent);
    ~TNotifier() override;

    // Holds a notice. Once it is to be told, notice is called: it tells
    // whatever else is to be told first, and gives the notice's text.
    void Notify(std::function<std::string()> notice);
    // Drops the notice held, if any.
    void Withdraw();

private:
    QPointer<TNotifierObject> FObject; // owned by the form's window
};

// What assistive technology sees of a notifier: a child of the form's window,
// named by the notice told last.
class TNotifierObject : public QObject {
    Q_OBJECT

public:
    explicit TNotifierObject(QWidget* window);

    QWidget* Window() const { return static_cast<QWidget*>(parent()); }

    void Hold(std::function<std::string()> notice);
    void Withdraw();

    QString Text;

private:
    void Tell();

    QTimer FHold;
    std::function<std::string()> FNotice;
};
