// What a screen reader hears of the plainest Qt combo box, as a program of
// its own, for the speech benchmark and the screen reader's test: a window
// with the viewer's caption and preset list (an editable QComboBox of the
// same items, which inserts nothing typed) that has the focus, and nothing
// that a pick starts.
//
//   ca3_plain_combo_box

#include "QtConversions.h"
#include "Unit1Form.h"

#include <QApplication>
#include <QComboBox>
#include <QWidget>

int main(int argc, char* argv[])
{
    const TFormDescription& form = Form1Description.Form1;
    const TComboBoxDescription& list = Form1Description.ComboBox1;
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(ToQString(form.Caption));
    window.move(form.Bounds.Left, form.Bounds.Top);
    window.resize(form.ClientWidth, form.ClientHeight);
    auto* box = new QComboBox(&window);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string_view item : list.Items)
        box->addItem(ToQString(item));
    box->setCurrentIndex(list.ItemIndex);
    box->setGeometry(ToQRect(list.Bounds));
    box->setFocus();
    window.show();
    return QApplication::exec();
}
