#include "Unit1.h"

#include "Application.h"
#include "Canvas.h"
#include "CellRing.h"
#include "PictureDescription.h"
#include "RunSequence.h"
#include "Unit1Form.h"

#include <algorithm>
#include <iterator>

TForm1* Form1 = nullptr;

namespace {

// What a run needs of the main window.
class TForm1WindowServices final : public WindowServices {
public:
    void RepaintWindow() override { Form1->Repaint(); }
    void ShowGenerationText(std::string_view text) override
    {
        Form1->EditGeneration->SetText(text, false); // told once the runs are over
    }
    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override
    {
        Form1->Canvas()->SetPixel(x, y, colour);
    }
    void ProcessPendingEvents() override { Application->ProcessMessages(); }
};

// The picture as the canvas shows it: the rows drawn in full and their
// cells' states, under the preset stored.
TPictureSummary SummarizePicture()
{
    const TBounds& area = Form1Description.ImagePicture.Bounds;
    const TCanvas& canvas = *Form1->Canvas();
    TPictureSummary summary{};
    for (int y = area.Top; y < area.Top + area.Height; ++y) {
        std::int64_t cells[3] = {};
        bool drawn = true;
        for (int x = area.Left; x < area.Left + area.Width && drawn; ++x) {
            const auto state = std::find(std::begin(StateColour), std::end(StateColour), canvas.Pixel(x, y));
            drawn = state != std::end(StateColour);
            if (drawn)
                ++cells[state - std::begin(StateColour)];
        }
        if (!drawn)
            continue;
        ++summary.Generations;
        for (int state = 0; state < 3; ++state)
            summary.Cells[state] += cells[state];
    }
    if (static_cast<std::uint32_t>(PresetIndex) < std::size(PresetItems))
        summary.Preset = PresetItems[PresetIndex];
    summary.Drawing = RunDepth > 0;
    return summary;
}

std::string DescribePicture()
{
    return PictureDescription(SummarizePicture());
}

// What a screen reader is told once the runs are over: the generation box's
// number and the picture's new description, then, as the notification,
// what the last run drew.
std::string TellRunEnded()
{
    Form1->EditGeneration->TellText();
    Form1->ImagePicture->DescriptionChanged();
    return RunNotice(SummarizePicture(), Form1Description.ImagePicture.Bounds.Height);
}

// A run. Nothing of it is told while it draws: a run takes a few hundredths
// of a second, and a screen reader would only fall behind with numbers gone
// by. Once the outermost run is over, its end is told, unless another run
// starts first: of a quick series of picks only the newest run is heard.
void RunAndTell()
{
    Form1->NotifierRun->Withdraw();
    RunAutomaton(Form1Services());
    if (RunDepth == 0)
        Form1->NotifierRun->Notify(TellRunEnded);
}

} // namespace

WindowServices& Form1Services()
{
    static TForm1WindowServices services;
    return services;
}

TForm1::TForm1()
    : TForm(Form1Description.Form1), ButtonRun(CreateControl<TButton>(Form1Description.ButtonRun)),
      EditGeneration(CreateControl<TEdit>(Form1Description.EditGeneration)),
      ComboBox1(CreateControl<TComboBox>(Form1Description.ComboBox1)),
      ImagePicture(CreateImageArea(Form1Description.ImagePicture)), NotifierRun(CreateNotifier())
{
    ButtonRun->OnClick = [this](TObject* Sender) { ButtonRunClick(Sender); };
    ComboBox1->OnChange = [this](TObject* Sender) { ComboBox1Change(Sender); };
    ImagePicture->OnDescribe = DescribePicture;
}

void TForm1::ButtonRunClick(TObject* /*Sender*/)
{
    RunAndTell();
}

void TForm1::ComboBox1Change(TObject* /*Sender*/)
{
    PresetIndex = ComboBox1->ItemIndex();
    Application->ProcessMessages();
    RunAndTell();
}
