#pragma once

#include "MenuItem.h"

// The application's one menu bar: File, Edit, Library and Help with every command, its
// text, shortcut and enabling. It holds no behaviour: handlers are bound by item name.
class MenuBar1 : public MenuBar {
public:
    MenuBar1();

    void Untitled0();  // File
    void Untitled1();  // Edit
    void Untitled2();  // Library
    void Untitled3();  // Help
};

// The one menu bar, built on first use and kept until the application object ends.
class MenuBar1& MenuBar1();
