// The main window as it first appears: caption, geometry, controls, texts,
// fonts, colours, focus and tab order, the preset list, the icon.

#include "WindowTestSupport.h"

#include "Canvas.h"
#include "ComboBox.h"
#include "Controls.h"
#include "QtConversions.h"
#include "RunSequence.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWindow>

using namespace windowtest;

namespace {

// Data rows carry a control's name, and this turns it into the live widget while the row runs.
// Every name other than the two tested for yields the preset list, so a row for a further control
// needs its own branch here.
QWidget* ControlNamed(const QString& name)
{
    if (name == QLatin1String("ButtonRun"))
        return Form1->ButtonRun->Widget();
    if (name == QLatin1String("EditGeneration"))
        return Form1->EditGeneration->Widget();
    return Form1->ComboBox1->Widget();
}

// The leading space belongs to each item's text, and position counts as well: presetListContents
// compares the whole list in order, so " Shrubs" has to be item 0 and " Elevators" item 12.
const QStringList PresetNames = {
    QStringLiteral(" Shrubs"),    QStringLiteral(" Triblobs"),   QStringLiteral(" Gravel"),
    QStringLiteral(" Tinsel"),    QStringLiteral(" Roots"),      QStringLiteral(" Sex"),
    QStringLiteral(" Faults"),    QStringLiteral(" Fields"),     QStringLiteral(" Thorns"),
    QStringLiteral(" Red Ice"),   QStringLiteral(" Chondrules"), QStringLiteral(" Red Yellow"),
    QStringLiteral(" Elevators"),
};

const QColor FieldColour(232, 228, 210);

// The colour a text field shows at its right end, clear of its text.
QColor FieldFill(QWidget* field)
{
    // grab() paints the widget into an image of its own, so the sample does not depend on what the
    // screen shows at that moment.
    const QImage image = field->grab().toImage();
    // In a field of 110 by 24 pixels this samples (104, 12): inside the right edge and at half
    // height.
    return image.pixelColor(image.width() - 6, image.height() / 2);
}

} // namespace

// All the slots share one window and Qt Test runs them in the order they are declared, so each
// must leave the state that later ones expect. The preset list has to stay on item 0, and no run
// may start before pictureAreaStartsInFormColour has looked at the canvas.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Must come first: nothing has moved the focus yet.
    void focusStartsOnRunButton()
    {
        // The application has a focus widget only while one of its windows is active, so an
        // inactive window is reported here rather than as a wrong focus below.
        QVERIFY(Form1->Widget()->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), Form1->ButtonRun->Widget());
    }

    void windowCaptionAndGeometry()
    {
        QWidget* window = Form1->Widget();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral(" Cellular Automata - One Dimensional with 3 States"));
        // For a top-level widget pos() is the corner of the window frame, while size() leaves the
        // frame out.
        QCOMPARE(window->pos(), QPoint(218, 156));
        QCOMPARE(window->size(), QSize(651, 501));
        // The native window keeps a size of its own, which could differ from the widget's if the
        // window system had not granted the request.
        QCOMPARE(window->windowHandle()->size(), QSize(651, 501));
    }

    void controlGeometry_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        // The three controls form one column: each starts at x 528 and is 110 wide, so it ends at
        // 638 and leaves 13 of the window's 651 pixels free on the right.
        QTest::newRow("ButtonRun") << QStringLiteral("ButtonRun") << QRect(528, 64, 110, 25);
        QTest::newRow("EditGeneration") << QStringLiteral("EditGeneration") << QRect(528, 104, 110, 24);
        QTest::newRow("ComboBox1") << QStringLiteral("ComboBox1") << QRect(528, 184, 110, 24);
    }

    void controlGeometry()
    {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QWidget* widget = ControlNamed(control);
        // Geometry counts from the parent's corner, so the expected rectangle means a place in the
        // window only if the form is the direct parent.
        QCOMPARE(widget->parentWidget(), Form1->Widget());
        QVERIFY(widget->isVisible());
        QCOMPARE(widget->geometry(), geometry);
    }

    void controlFont_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("ButtonRun") << QStringLiteral("ButtonRun");
        QTest::newRow("EditGeneration") << QStringLiteral("EditGeneration");
        QTest::newRow("ComboBox1") << QStringLiteral("ComboBox1");
    }

    void controlFont()
    {
        QFETCH(QString, control);
        const QFont font = ControlNamed(control)->font();
        // QFont repeats the family that was asked for, while QFontInfo below tells which installed
        // font was matched. Both are checked, because another substitute would change the text's
        // widths without changing the request.
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pixelSize(), 13);
        QVERIFY(font.bold());
        const QFontInfo resolved(font);
        QCOMPARE(resolved.family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(resolved.pixelSize(), 13);
        QVERIFY(resolved.bold());
    }

    void buttonAndFieldTexts()
    {
        auto* button = qobject_cast<QPushButton*>(Form1->ButtonRun->Widget());
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QStringLiteral("Run"));
        // The four leading spaces are part of the text. It is read once through the control's own
        // Text() and once from the Qt widget, so the two views of it have to agree.
        QCOMPARE(Form1->EditGeneration->Text(), "    Generation");
        auto* edit = qobject_cast<QLineEdit*>(Form1->EditGeneration->Widget());
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->text(), QStringLiteral("    Generation"));
    }

    void fieldColour_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("EditGeneration") << QStringLiteral("EditGeneration");
        QTest::newRow("ComboBox1") << QStringLiteral("ComboBox1");
    }

    // Set in the palette and painted as the fill of the text field.
    void fieldColour()
    {
        QFETCH(QString, control);
        QWidget* widget = ControlNamed(control);
        QCOMPARE(widget->palette().color(QPalette::Base), FieldColour);
        // The preset list paints its text in a line edit of its own, so the fill is sampled there,
        // while the palette is read from the list itself.
        QWidget* field = control == QLatin1String("ComboBox1") ? PresetList()->lineEdit() : widget;
        QCOMPARE(FieldFill(field), FieldColour);
    }

    void presetListContents()
    {
        QComboBox* list = PresetList();
        QVERIFY(list != nullptr);
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items.append(list->itemText(i));
        QCOMPARE(items, PresetNames);
        QCOMPARE(Form1->ComboBox1->ItemIndex(), 0);
        QCOMPARE(Form1->ComboBox1->Text(), " Shrubs");
        // A combo box has a line edit only while it is editable, so this has to hold before the
        // next line uses the pointer.
        QVERIFY(list->isEditable());
        QCOMPARE(list->lineEdit()->text(), QStringLiteral(" Shrubs"));
        // Under any other policy, Return after typing could add the typed text to the list and
        // break the match between an item's index and its preset.
        QCOMPARE(list->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(list->maxVisibleItems(), 13);
    }

    // Dropped down, the list shows all thirteen presets at once; Escape closes
    // it without choosing anything.
    void presetListDropsDownWholly()
    {
        QComboBox* list = PresetList();
        // Set() also empties the record of run starts, so the empty list expected at the end
        // covers exactly the opening and the Escape.
        TestClock::Set({Reading(1)});
        list->showPopup();
        QAbstractItemView* view = list->view();
        QTRY_VERIFY(view->isVisible());
        // The popup is a window of its own. The test waits until it holds the keyboard, as it
        // would for a user, before sending it Escape.
        QTRY_COMPARE(QGuiApplication::focusWindow(), view->window()->windowHandle());
        QVERIFY(!view->verticalScrollBar()->isVisible());
        const QRect viewport = view->viewport()->rect();
        for (int row = 0; row < list->count(); ++row) {
            const QRect item = view->visualRect(list->model()->index(row, 0));
            // contains() asks for the whole rectangle, so a row cut off at the lower edge fails
            // too.
            QVERIFY2(viewport.contains(item), qPrintable(QStringLiteral("row %1 is not in view").arg(row)));
        }
        QTest::keyClick(view->window()->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!view->isVisible());
        QTRY_VERIFY(Form1->Widget()->isActiveWindow());
        QCOMPARE(Form1->ComboBox1->ItemIndex(), 0);
        QCOMPARE(Form1->ComboBox1->Text(), " Shrubs");
        QCOMPARE(TestClock::StartedPresets(), QList<std::int32_t>{});
    }

    // Before any run the picture area is the form's colour, in the canvas, in
    // the widget's painting and on the screen.
    void pictureAreaStartsInFormColour()
    {
        // The expected picture covers the full client area. CompareCanvas checks all of it, but
        // CompareImage stops at the controls' column, since both grabs show the controls as well.
        TPicture background;
        background.Width = Form1->Widget()->width();
        background.Height = Form1->Widget()->height();
        background.Pixels.assign(static_cast<std::size_t>(background.Width) * background.Height,
                                 FormBackground);
        QCOMPARE(Form1->Color(), FormBackground);
        const QString canvas = CompareCanvas(background);
        QVERIFY2(canvas.isEmpty(), qPrintable(canvas));
        const QString widget = CompareImage(GrabWidget(), background);
        QVERIFY2(widget.isEmpty(), qPrintable(widget));
        // The window system may show the painting late, so the grab is repeated until it matches.
        // The message takes a fresh grab.
        QTRY_VERIFY2(CompareImage(GrabScreen(), background).isEmpty(),
                     qPrintable(CompareImage(GrabScreen(), background)));
    }

    void tabOrder()
    {
        QWindow* window = Form1->Widget()->windowHandle();
        // Starting from a set control makes the test independent of where earlier ones left the
        // focus. Three Tabs go once round and back to the button, then two Backtabs go the other
        // way. Each step waits for the focus to arrive, as the next key starts from there.
        Form1->ButtonRun->Widget()->setFocus();
        QTRY_VERIFY(Form1->ButtonRun->Widget()->hasFocus());
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(Form1->EditGeneration->Widget()->hasFocus());
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(Form1->ComboBox1->Widget()->hasFocus());
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(Form1->ButtonRun->Widget()->hasFocus());
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(Form1->ComboBox1->Widget()->hasFocus());
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(Form1->EditGeneration->Widget()->hasFocus());
    }

    // The icon is the one the program embeds (these tests link the same
    // window library as ca3): the icon drawn at every size, each pixel for
    // pixel, in the automaton's three colours, and the window's own as well.
    void windowIcon()
    {
        const QIcon icon = Form1->Widget()->windowIcon();
        QVERIFY2(!icon.isNull(), "no window icon: the icon resource is missing");
        QList<QSize> sizes;
        for (const int size : {CA3_ICON_SIZES})
            sizes.append(QSize(size, size));
        QCOMPARE(icon.availableSizes(), sizes);
        for (const QSize& size : sizes) {
            // Width and height fill the directory name, so a size of 48 would be read from
            // 48x48/apps below CA3_ICON_DIR.
            const QString file = QStringLiteral(CA3_ICON_DIR "/%1x%2/apps/" CA3_APP_ID ".png")
                                     .arg(size.width())
                                     .arg(size.height());
            const QImage drawn(file);
            QVERIFY2(!drawn.isNull(), qPrintable(file));
            QCOMPARE(drawn.size(), size);
            // Images in different pixel formats do not compare equal, so both sides are brought to
            // ARGB32 first.
            const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(shown, drawn.convertToFormat(QImage::Format_ARGB32));

            QSet<QRgb> colours;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (qAlpha(shown.pixel(x, y)) != 0) // the margin around the cells, at sizes that need one
                        colours.insert(shown.pixel(x, y));
            // Equality of the sets works both ways: a blended edge pixel would add a fourth
            // colour, and a size that lacks one of the three states fails as well.
            QCOMPARE(colours,
                     (QSet<QRgb>{ToQRgb(StateColour[0]), ToQRgb(StateColour[1]), ToQRgb(StateColour[2])}));
        }
        QVERIFY(!Form1->Widget()->windowHandle()->icon().isNull());
    }
};

CA3_WINDOW_TEST_MAIN(WindowLayoutTest)

#include "WindowLayoutTest.moc"
