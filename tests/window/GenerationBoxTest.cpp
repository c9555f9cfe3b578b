// The generation text box looks like a plain QLineEdit of the same font,
// colours and frame showing the same text, in every state, and so does what
// the screen shows of it during runs; its quick drawing of the text area
// draws what the box paints; it holds the text a run leaves and takes typing.
//
// Run again on the X11 platform (tests/window/CMakeLists.txt), where the box
// sends a set text's pixels to the screen on its own.

#include "WindowTestSupport.h"

#include "Controls.h"
#include "EditField.h"
#include "FieldTextArea.h"
#include "QtConversions.h"
#include "RunSequence.h"
#include "Unit1Form.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

using namespace windowtest;

namespace {

constexpr const TEditDescription& Box = Form1Description.EditGeneration;

TEditField* Field()
{
    return static_cast<TEditField*>(Form1->EditGeneration->Widget());
}

// What anyone would write for the box with Qt: a QLineEdit with the box's
// font, colour and size, on the same window, below the controls.
std::unique_ptr<QLineEdit> PlainLineEdit()
{
    auto edit = std::make_unique<QLineEdit>(Form1->Widget());
    edit->setGeometry(Box.Bounds.Left, Box.Bounds.Top + 8 * Box.Bounds.Height, Box.Bounds.Width,
                      Box.Bounds.Height);
    edit->setFont(ToQFont(Box.Font));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, ToQColor(Box.Color));
    edit->setPalette(palette);
    edit->show();
    return edit;
}

enum class TState { Idle, Focused, AllSelected };

QImage Look(QLineEdit* edit, TState state)
{
    if (state != TState::Idle && !FocusOn(edit))
        return {};
    if (state == TState::AllSelected)
        edit->selectAll();
    const QImage image = edit->grab().toImage();
    Form1->ButtonRun->Widget()->setFocus();
    return image;
}

// The box's text area drawn quickly, and as the box paints it.
QImage DrawnTextArea(TFieldTextArea& area, const QString& text)
{
    QImage image(area.Area().size(), QImage::Format_ARGB32_Premultiplied);
    area.Draw(text, image);
    return image;
}

QImage PaintedTextArea(const QString& text)
{
    Form1->EditGeneration->SetText(text.toStdString());
    QImage image(Field()->TextArea().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    Field()->render(&image, QPoint(), QRegion(Field()->TextArea()), {});
    return image;
}

// What the screen shows of a control of the main window.
QImage OnScreen(const QWidget* control)
{
    const QRect place = control->geometry();
    QWidget* window = Form1->Widget();
    return window->screen()
        ->grabWindow(window->winId(), place.x(), place.y(), place.width(), place.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Form1's own services, with a check after each event-processing round.
class CheckedServices final : public WindowServices {
public:
    explicit CheckedServices(std::function<void()> check) : FCheck(std::move(check)) {}

    void RepaintWindow() override { Form1Services().RepaintWindow(); }
    void ShowGenerationText(std::string_view text) override { Form1Services().ShowGenerationText(text); }
    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override
    {
        Form1Services().PaintPixel(x, y, colour);
    }
    void ProcessPendingEvents() override
    {
        Form1Services().ProcessPendingEvents();
        FCheck();
    }

private:
    std::function<void()> FCheck;
};

const QStringList RunTexts = {
    QStringLiteral("    Generation"), QStringLiteral("0"),
    QStringLiteral("          0"),    QStringLiteral("          7"),
    QStringLiteral("          11"),   QStringLiteral("          111"),
    QStringLiteral("          409"),  QStringLiteral("          500"),
};

} // namespace

class GenerationBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Form1->ButtonRun->Widget()->setFocus(); }

    void looksLikePlainLineEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TState>("state");
        const QStringList texts = RunTexts + QStringList{QString(), QStringLiteral("typed 12, then more"),
                                                         QStringLiteral("          12345678901234567890")};
        for (const QString& text : texts) {
            const QByteArray name = "\"" + text.toUtf8() + "\"";
            QTest::newRow(name + ", idle") << text << TState::Idle;
            QTest::newRow(name + ", focused") << text << TState::Focused;
            if (!text.isEmpty())
                QTest::newRow(name + ", all selected") << text << TState::AllSelected;
        }
    }

    void looksLikePlainLineEdit()
    {
        QFETCH(QString, text);
        QFETCH(TState, state);
        const auto plain = PlainLineEdit();
        plain->setText(text);
        Form1->EditGeneration->SetText(text.toStdString());
        const QImage expected = Look(plain.get(), state);
        const QImage actual = Look(Field(), state);
        QVERIFY(!expected.isNull() && !actual.isNull());
        QCOMPARE(actual, expected);
    }

    // At every generation of a run, of a run started inside it and of one
    // after them, the screen shows the box as it shows a plain QLineEdit
    // showing the same text.
    void showsEveryGenerationOnScreen()
    {
        const auto plain = PlainLineEdit();
        constexpr std::int32_t Interrupted = 100;
        int generations = 0, wrong = 0, firstWrong = -1;
        bool nested = false;
        std::function<void()> check;
        CheckedServices services([&] { check(); });
        check = [&] {
            ++generations;
            plain->setText(Field()->text());
            QCoreApplication::processEvents();
            if (OnScreen(Field()) != OnScreen(plain.get()) && wrong++ == 0)
                firstWrong = Generation;
            if (!nested && Generation == Interrupted) {
                nested = true;
                RunAutomaton(services);
            }
        };
        RunAutomaton(services);
        RunAutomaton(services);
        QCOMPARE(generations, Interrupted + 1 + 2 * (LastGeneration + 1));
        QVERIFY2(
            wrong == 0,
            qPrintable(QStringLiteral("%1 generations differ, the first %2").arg(wrong).arg(firstWrong)));
        QTRY_COMPARE(OnScreen(Field()), OnScreen(plain.get()));
    }

    // A new text changes the box only inside its text area, so that area is
    // all the box ever needs to send again.
    void newTextChangesOnlyTheTextArea()
    {
        const QRect area = Field()->TextArea();
        QImage before;
        for (const QString& text : RunTexts) {
            Form1->EditGeneration->SetText(text.toStdString());
            const QImage after = Field()->grab().toImage();
            if (!before.isNull()) {
                const QRect changed = DifferingArea(before, after);
                QVERIFY2(!changed.isEmpty() && area.contains(changed), qPrintable(text));
            }
            before = after;
        }
    }

    void textAreaDrawnAsThePaint()
    {
        TFieldTextArea area;
        area.Prepare(*Field());
        QVERIFY(area.Match(RunTexts.first(), PaintedTextArea(RunTexts.first())));
        for (const QString& text : RunTexts) {
            QVERIFY2(area.Drawable(text), qPrintable(text));
            QCOMPARE(DrawnTextArea(area, text), PaintedTextArea(text));
        }
        // What changes from one text to the next turns the one's paint into
        // the other's, also when kept from before.
        for (int pass = 0; pass < 2; ++pass) {
            QImage shown = PaintedTextArea(RunTexts.first());
            for (qsizetype i = 1; i < RunTexts.size(); ++i) {
                const TFieldTextArea::TChange& change = area.Change(RunTexts[i - 1], shown, RunTexts[i]);
                QPainter painter(&shown);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(change.Rect.topLeft(), change.Pixels);
                painter.end();
                QCOMPARE(shown, PaintedTextArea(RunTexts[i]));
            }
        }
        // What it does not draw the box paints itself.
        QVERIFY(!area.Drawable(QString()));
        QVERIFY(!area.Drawable(QStringLiteral("Gänse")));
        QVERIFY(!area.Drawable(QStringLiteral("          12345678901234567890")));
    }

    void holdsTheTextOfARun()
    {
        Form1->ButtonRun->Click();
        QCOMPARE(Field()->text(), FinalGenerationText);
        Field()->selectAll();
        Field()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), FinalGenerationText);
    }

    void takesTyping()
    {
        Form1->ButtonRun->Click();
        QVERIFY(FocusOn(Field()));
        Field()->end(false);
        QTest::keyClicks(Field(), QStringLiteral(" typed"));
        QCOMPARE(Form1->EditGeneration->Text(), FinalGenerationText.toStdString() + " typed");
    }
};

CA3_WINDOW_TEST_MAIN(GenerationBoxTest)
#include "GenerationBoxTest.moc"
