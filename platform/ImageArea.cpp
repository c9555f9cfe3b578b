/*
 * Links an image area to the QObject that stands for it in the window. Either may go first, so the
 * area holds a guarded pointer and its destructor clears the object's pointer back.
 */
#include "ImageArea.h"

#include "AccessibleNotices.h"
#include "Form.h"
#include "QtConversions.h"

#include <QWidget>

TImageArea::TImageArea(TForm* Parent, const TImageAreaDescription& description)
{
    FObject = new TImageAreaObject(Parent->Widget(), this, ToQRect(description.Bounds),
                                   ToQString(description.Name));
}

TImageArea::~TImageArea()
{
    if (!FObject.isNull())
        FObject->Area = nullptr;
}

std::string TImageArea::Description() const
{
    return OnDescribe ? OnDescribe() : std::string();
}

void TImageArea::DescriptionChanged()
{
    if (!FObject.isNull())
        TellDescriptionChanged(FObject.data());
}
