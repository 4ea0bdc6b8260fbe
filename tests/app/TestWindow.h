#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Window.h"

// A window whose definition and events a test fills in: 300 x 200 unless `layout` sets it
// up otherwise. Its activation events are counted and, when `log` is set, written there as
// "<name> Activate" and "<name> Deactivate".
class TestWindow : public Window {
public:
    std::function<void(TestWindow&)> layout;
    std::function<void(TestWindow&)> define;
    std::function<void(TestWindow&)> open;
    std::function<void(TestWindow&)> onActivate;
    bool refuseClose = false;
    int closeEvents = 0;
    int activations = 0;
    int deactivations = 0;
    int enableMenuItemsEvents = 0;
    std::function<void()> onEnableMenuItems;
    std::vector<std::string> keys;
    std::string name;
    std::vector<std::string>* log = nullptr;

    void Event_Open() override {
        if (open)
            open(*this);
    }
    void Event_Activate() override {
        ++activations;
        if (log)
            log->push_back(name + " Activate");
        if (onActivate)
            onActivate(*this);
    }
    void Event_Deactivate() override {
        ++deactivations;
        if (log)
            log->push_back(name + " Deactivate");
    }
    bool Event_CancelClose(bool) override { return refuseClose; }
    void Event_Close() override { ++closeEvents; }
    bool Event_KeyDown(const std::string& key) override {
        keys.push_back(key);
        return false;
    }
    void Event_EnableMenuItems() override {
        ++enableMenuItemsEvents;
        if (onEnableMenuItems)
            onEnableMenuItems();
    }

protected:
    void Layout() override {
        SetWidth(300);
        SetHeight(200);
        if (layout)
            layout(*this);
    }
    void CreateControls() override {
        if (define)
            define(*this);
    }
};

// A new window, built (not shown yet).
inline TestWindow& NewWindow(std::function<void(TestWindow&)> define = {}) {
    auto* w = new TestWindow();
    w->define = std::move(define);
    w->Create();
    return *w;
}
