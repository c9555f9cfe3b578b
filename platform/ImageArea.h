#pragma once

#include "FormDescription.h"
#include "Types.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class TForm;
class TImageAreaObject;

// A part of a form's picture that assistive technology sees as an image of
// its own, a child of the form's window: its name, its place, and its
// description, asked of OnDescribe whenever assistive technology wants it.
// Nothing on the screen shows it or changes for it.
class TImageArea : public TObject {
public:
    TImageArea(TForm* Parent, const TImageAreaDescription& description);
    ~TImageArea() override;

    std::function<std::string()> OnDescribe;

    std::string Description() const;
    // Tells assistive technology that the description is another now.
    void DescriptionChanged();

private:
    QPointer<TImageAreaObject> FObject; // owned by the form's window
};

// What assistive technology sees of an image area: a child of the form's
// window, with no widget of its own.
class TImageAreaObject : public QObject {
    Q_OBJECT

public:
    TImageAreaObject(QWidget* window, TImageArea* area, const QRect& bounds, const QString& name)
        : QObject(window), Area(area), Bounds(bounds), Name(name)
    {
    }

    QWidget* Window() const { return static_cast<QWidget*>(parent()); }

    TImageArea* Area;   // null once the area is gone
    const QRect Bounds; // in the window's client area
    const QString Name;
};
