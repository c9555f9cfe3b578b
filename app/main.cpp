/*
 * Creates Form1 between Initialize and Run; an exception thrown in these steps goes to
 * ShowException and makes the exit code 1 instead of 0.
 */
#include "Application.h"
#include "Unit1.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& error) {
        Application->ShowException(error);
        return 1;
    } catch (...) {
        Application->ShowException(Exception(""));
        return 1;
    }
    return 0;
}
