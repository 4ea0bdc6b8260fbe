#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ProcessManager {

class Process {
public:
    // The names of all running processes, duplicates kept, names unchanged. A name read by an
    // earlier call may serve again for the same process (a process that runs another program
    // in place is listed under its new name within a few calls): the watch's tick.
    static std::vector<std::string> OpenAppList();
    // The same, every name read anew: the check right before a command acts.
    static std::vector<std::string> OpenAppListFresh();

    // Test seam: only the processes whose ID `counts` accepts are listed (tests list the
    // processes they started, whatever else runs on the machine). An empty function lists
    // every process again.
    static void SetScopeForTesting(std::function<bool(long id)> counts);
};

}  // namespace ProcessManager
