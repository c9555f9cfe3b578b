// The generation text box looks like a plain QLineEdit of the same font,
// colours and frame showing the same text, in every state, on the screen as
// well as painted; during runs the screen shows it as a plain QLineEdit shows
// a text of the run, never an older one than it showed before; it holds the
// text a run leaves and takes typing.
//
// Run again on the X11 platform (tests/window/CMakeLists.txt) on screens of
// depth 24, 16 and 30 and under a compositing manager, where what the screen
// shows is read back from the X server.

#include "WindowTestSupport.h"

#include "Controls.h"
#include "QtConversions.h"
#include "RunSequence.h"
#include "Unit1Form.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace windowtest;

namespace {

constexpr const TEditDescription& Box = Form1Description.EditGeneration;

QLineEdit* Field()
{
    return static_cast<QLineEdit*>(Form1->EditGeneration->Widget());
}

// A line edit as anyone would write the box with Qt: the box's font, colour
// and size.
void MakePlain(QLineEdit& edit)
{
    edit.setFont(ToQFont(Box.Font));
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, ToQColor(Box.Color));
    edit.setPalette(palette);
    edit.resize(Box.Bounds.Width, Box.Bounds.Height);
}

// Such a line edit on the same window, below the controls.
std::unique_ptr<QLineEdit> PlainLineEdit()
{
    auto edit = std::make_unique<QLineEdit>(Form1->Widget());
    MakePlain(*edit);
    edit->move(Box.Bounds.Left, Box.Bounds.Top + 8 * Box.Bounds.Height);
    edit->show();
    return edit;
}

// What the screen shows of a widget: read from the screen, not the window,
// so that a compositing manager's picture is what is compared.
QImage OnScreen(const QWidget* widget)
{
    const QPoint place = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()
        ->grabWindow(0, place.x(), place.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the screen shows of a widget once it has stood still for a moment:
// its window's contents have gone out, and a compositing manager has shown
// them.
QImage SettledOnScreen(const QWidget* widget)
{
    QImage last = OnScreen(widget);
    for (int tries = 0; tries < 100; ++tries) {
        QTest::qWait(20);
        QImage now = OnScreen(widget);
        if (now == last)
            return now;
        last = std::move(now);
    }
    return {};
}

enum class TState { Idle, Focused, AllSelected };

QImage Look(QLineEdit* edit, TState state)
{
    if (state != TState::Idle && !FocusOn(edit))
        return {};
    if (state == TState::AllSelected)
        edit->selectAll();
    const QImage image = SettledOnScreen(edit);
    Form1->ButtonRun->Widget()->setFocus();
    return image;
}

// The smallest rectangle that holds every pixel in which two images of one
// size differ; empty when they are the same.
QRect DifferingArea(const QImage& a, const QImage& b)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

// Where a line edit draws its text: all that a new text may change.
QRect ContentsOf(const QLineEdit& edit)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
}

// How a plain line edit shows each text on this screen: painted on the
// form's colour into an image of the screen's pixel format, as the window's
// backing store is. A text's look is taken once and kept.
class PlainLooks {
public:
    PlainLooks()
    {
        MakePlain(FEdit);
        FEdit.hide();
        const int depth = Form1->Widget()->screen()->depth();
        FScreenFormat = depth == 16   ? QImage::Format_RGB16
                        : depth == 30 ? QImage::Format_RGB30
                                      : QImage::Format_RGB32;
    }

    const QImage& Of(const QString& text)
    {
        const auto known = FLooks.constFind(text);
        if (known != FLooks.constEnd())
            return *known;
        FEdit.setText(text);
        QImage look(FEdit.size(), FScreenFormat);
        look.fill(ToQColor(Form1Description.Form1.Color));
        FEdit.render(&look, QPoint(), QRegion(), QWidget::DrawChildren);
        return *FLooks.insert(text, look.convertToFormat(QImage::Format_RGB32));
    }

private:
    QLineEdit FEdit{Form1->Widget()}; // not shown: never on the screen, nor paced
    QImage::Format FScreenFormat;
    QHash<QString, QImage> FLooks;
};

// Form1's own services, with a check after each event-processing round; the
// texts shown so far, in order.
class CheckedServices final : public WindowServices {
public:
    explicit CheckedServices(std::function<void()> check) : FCheck(std::move(check)) {}

    void RepaintWindow() override { Form1Services().RepaintWindow(); }
    void ShowGenerationText(std::string_view text) override
    {
        Form1Services().ShowGenerationText(text);
        Shown.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override
    {
        Form1Services().PaintPixel(x, y, colour);
    }
    void ProcessPendingEvents() override
    {
        Form1Services().ProcessPendingEvents();
        FCheck();
    }

    QStringList Shown;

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
        const QStringList texts =
            RunTexts + QStringList{QString(), QStringLiteral("typed 12, then more"), QStringLiteral("Gänse"),
                                   QStringLiteral("          12345678901234567890")};
        for (const QString& text : texts) {
            const QByteArray name = "\"" + text.toUtf8() + "\"";
            QTest::newRow(name + ", idle") << text << TState::Idle;
            QTest::newRow(name + ", focused") << text << TState::Focused;
            if (!text.isEmpty())
                QTest::newRow(name + ", all selected") << text << TState::AllSelected;
        }
    }

    // On the screen, and as painted.
    void looksLikePlainLineEdit()
    {
        QFETCH(QString, text);
        QFETCH(TState, state);
        const auto plain = PlainLineEdit();
        plain->setText(text);
        Form1->EditGeneration->SetText(text.toStdString());
        QCOMPARE(Field()->grab().toImage(), plain->grab().toImage());
        const QImage expected = Look(plain.get(), state);
        const QImage actual = Look(Field(), state);
        QVERIFY(!expected.isNull() && !actual.isNull());
        QCOMPARE(actual, expected);
    }

    // At every generation of a run, of a run started inside it and of one
    // after them, the screen shows the box as a plain line edit shows one of
    // the texts given it since the screen last showed it, never an older one;
    // once they are over, as it shows the last text.
    void showsEveryGenerationOnScreen()
    {
        PlainLooks plain;
        constexpr std::int32_t Interrupted = 100;
        int generations = 0, wrong = 0, firstWrong = -1, frames = 0;
        bool nested = false;
        std::function<void()> check;
        CheckedServices services([&] { check(); });
        services.Shown.append(Field()->text());
        QCOMPARE(SettledOnScreen(Field()), plain.Of(services.Shown.first()));
        qsizetype lastShown = 0; // in services.Shown
        check = [&] {
            ++generations;
            const QImage seen = OnScreen(Field());
            qsizetype shown = services.Shown.size() - 1;
            while (shown > lastShown && plain.Of(services.Shown[shown]) != seen)
                --shown;
            if (plain.Of(services.Shown[shown]) != seen) {
                if (wrong++ == 0)
                    firstWrong = Generation;
            } else if (shown > lastShown) {
                ++frames;
                lastShown = shown;
            }
            if (!nested && Generation == Interrupted) {
                nested = true;
                RunAutomaton(services);
            }
        };
        RunAutomaton(services);
        RunAutomaton(services);
        QCOMPARE(generations, Interrupted + 1 + 2 * (LastGeneration + 1));
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 generations show a text not of the run or an "
                                                       "older one than before, the first %2")
                                            .arg(wrong)
                                            .arg(firstWrong)));
        qInfo("the screen showed %d of %d generations", frames, generations);
        QTRY_COMPARE(OnScreen(Field()), plain.Of(FinalGenerationText));
    }

    // One text after another, each shown a second time too, changes the box
    // on the screen only where a line edit draws its text, to what a plain
    // line edit shows.
    void textsInTurnOnScreen()
    {
        PlainLooks plain;
        const QRect area = ContentsOf(*Field());
        QImage before;
        for (int pass = 0; pass < 2; ++pass)
            for (const QString& text : RunTexts) {
                Form1->EditGeneration->SetText(text.toStdString());
                const QImage after = SettledOnScreen(Field());
                QCOMPARE(after, plain.Of(text));
                if (!before.isNull()) {
                    const QRect changed = DifferingArea(before, after);
                    QVERIFY2(!changed.isEmpty() && area.contains(changed), qPrintable(text));
                }
                before = after;
            }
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
