#pragma once

#include <string>
#include <vector>

namespace ProcessManager {

class Process {
public:
    // The names of all running processes, duplicates kept, names unchanged.
    static std::vector<std::string> OpenAppList();
};

}  // namespace ProcessManager
