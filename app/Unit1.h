#pragma once

#include "ComboBox.h"
#include "Controls.h"
#include "Form.h"

// The main window: the picture, the Run button, the generation text box and
// the preset list.
class TForm1 : public TForm {
public:
    TForm1();

    TButton* ButtonRun;
    TEdit* EditGeneration;
    TComboBox* ComboBox1;

    void ButtonRunClick(TObject* Sender);
    void ComboBox1Change(TObject* Sender);
};

extern TForm1* Form1;
