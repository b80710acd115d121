#pragma once

#include "Tavlo/Models/SignInPresenter.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Stands in for the waiting windows: records each one shown, whether it was taken away again,
// and lets a test press its Cancel.
class RecordingSignInPresenter final : public SignInPresenter {
public:
    struct Window {
        std::function<void()> cancel;
        bool shown = true;
    };

    std::unique_ptr<Waiting> showWaiting(std::function<void()> cancel) override {
        windows.push_back(std::make_shared<Window>(Window{std::move(cancel)}));
        return std::make_unique<Handle>(windows.back());
    }

    // The window shown last, while it is still shown; else null.
    std::shared_ptr<Window> latest() const {
        return windows.empty() || !windows.back()->shown ? nullptr : windows.back();
    }
    long shownCount() const {
        return std::count_if(windows.begin(), windows.end(), [](const auto &w) { return w->shown; });
    }

    std::vector<std::shared_ptr<Window>> windows;

private:
    class Handle final : public Waiting {
    public:
        explicit Handle(std::shared_ptr<Window> window) : m_window(std::move(window)) {}
        ~Handle() override { m_window->shown = false; }

    private:
        std::shared_ptr<Window> m_window;
    };
};
