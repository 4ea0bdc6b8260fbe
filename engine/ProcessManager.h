#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ProcessManager {

class Process {
public:
    // The names of this account's running processes, duplicates kept, names unchanged; every
    // name is read anew at each call.
    static std::vector<std::string> OpenAppList();

    // Test seam: only the processes whose ID `counts` accepts are listed (tests list the
    // processes they started, whatever else runs on the machine). An empty function lists
    // every process again.
    static void SetScopeForTesting(std::function<bool(long id)> counts);
};

}  // namespace ProcessManager
