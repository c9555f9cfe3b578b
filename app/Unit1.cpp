#include "Unit1.h"

#include "Application.h"
#include "Canvas.h"
#include "CellRing.h"
#include "RunSequence.h"
#include "Unit1Form.h"

TForm1* Form1 = nullptr;

namespace {

// What a run needs of the main window.
class TForm1WindowServices final : public WindowServices {
public:
    void RepaintWindow() override { Form1->Repaint(); }
    void ShowGenerationText(std::string_view text) override { Form1->EditGeneration->SetText(text); }
    void PaintPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) override
    {
        Form1->Canvas()->SetPixel(x, y, colour);
    }
    void ProcessPendingEvents() override { Application->ProcessMessages(); }
};

} // namespace

WindowServices& Form1Services()
{
    static TForm1WindowServices services;
    return services;
}

TForm1::TForm1()
    : TForm(Form1Description.Form1), ButtonRun(CreateControl<TButton>(Form1Description.ButtonRun)),
      EditGeneration(CreateControl<TEdit>(Form1Description.EditGeneration)),
      ComboBox1(CreateControl<TComboBox>(Form1Description.ComboBox1))
{
    ButtonRun->OnClick = [this](TObject* Sender) { ButtonRunClick(Sender); };
    ComboBox1->OnChange = [this](TObject* Sender) { ComboBox1Change(Sender); };
}

void TForm1::ButtonRunClick(TObject* /*Sender*/)
{
    RunAutomaton(Form1Services());
}

void TForm1::ComboBox1Change(TObject* /*Sender*/)
{
    PresetIndex = ComboBox1->ItemIndex();
    Application->ProcessMessages();
    RunAutomaton(Form1Services());
}
