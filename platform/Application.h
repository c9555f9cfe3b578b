#pragma once

#include "DeferredDeletes.h"
#include "Exception.h"
#include "ToolkitArguments.h"
#include "Types.h"

#include <memory>
#include <string>
#include <vector>

class QApplication;
class TForm;

// The application object: owns the forms, runs the event loop, processes
// pending events on request, and reports errors in the error box.
class TApplication : public TObject {
public:
    // Of the command line only the program's name is used (ToolkitArguments.h).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();

    template <class TFormClass> void CreateForm(TFormClass*& reference)
    {
        reference = nullptr;
        auto form = std::make_unique<TFormClass>();
        reference = form.get();
        AddForm(std::move(form));
    }

    void Run();
    void ProcessMessages();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }

    TForm* MainForm() const { return FForms.empty() ? nullptr : FForms.front().get(); }
    std::string Title() const;

    void ShowException(const Exception& error);

    // Calls a handler; whatever it throws is shown in the error box and goes no further.
    template <class THandler> void Dispatch(THandler&& handler) noexcept
    {
        const THandlerScope scope(*this);
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    void HandleException(std::exception_ptr error) noexcept;

    // While a handler of ours or our own event processing is on the stack,
    // the Qt handler that led to it may be too; a deferred delete that
    // reaches an object then is held (true), and asked for again once the
    // outermost of them has returned.
    bool HoldDeferredDelete(QObject* receiver);

private:
    class THandlerScope {
    public:
        explicit THandlerScope(TApplication& application) : FApplication(application)
        {
            ++FApplication.FHandlerDepth;
        }
        ~THandlerScope()
        {
            if (--FApplication.FHandlerDepth == 0)
                FApplication.FDeferredDeletes.Release();
        }
        THandlerScope(const THandlerScope&) = delete;
        THandlerScope& operator=(const THandlerScope&) = delete;

    private:
        TApplication& FApplication;
    };

    void AddForm(std::unique_ptr<TForm> form);
    void HandleMessage();
    void FlushCanvases();

    TToolkitArguments FToolkitArguments;
    std::unique_ptr<QApplication> FQtApplication;
    std::vector<std::unique_ptr<TForm>> FForms;
    bool FTerminated = false;
    int FHandlerDepth = 0;
    bool FWakeEachRound = false; // see ProcessMessages
    TDeferredDeletes FDeferredDeletes;
};

extern TApplication* Application;
