#pragma once

#include <functional>
#include <memory>

// How the sign-in sheet shows the small window that stays while the browser is out. The window
// itself belongs to the UI; the sheet only asks for it and lets it go.
class SignInPresenter {
public:
    // One shown waiting window; destroying it takes the window away.
    class Waiting {
    public:
        virtual ~Waiting() = default;
    };

    virtual ~SignInPresenter() = default;
    // Shows a waiting window; `cancel` runs when the user cancels or closes it. May be called
    // again while an earlier window is shown.
    virtual std::unique_ptr<Waiting> showWaiting(std::function<void()> cancel) = 0;
};
