#pragma once

#include "ComboBox.h"
#include "Controls.h"
#include "Form.h"
#include "ImageArea.h"
#include "Notifier.h"

class WindowServices;

// The main window: the picture, the Run button, the generation text box and
// the preset list; and, for assistive technology, the picture and the
// notification that tells what a run drew.
class TForm1 : public TForm {
public:
    TForm1();

    TButton* ButtonRun;
    TEdit* EditGeneration;
    TComboBox* ComboBox1;
    TImageArea* ImagePicture;
    TNotifier* NotifierRun;

    void ButtonRunClick(TObject* Sender);
    void ComboBox1Change(TObject* Sender);
};

extern TForm1* Form1;

// What a run needs of Form1: the services its handlers give RunAutomaton.
WindowServices& Form1Services();
